// libzrcomm.
//
// The records that every operation of libzrcomm exchanges with the host:
// ZrCommRequest (one datagram's content), ZrChConf (one channel) and DOInfo.
//
// Text members are fixed byte arrays. A text is the bytes before the first
// zero byte, or the whole array when it holds none; texts travel without a
// terminator. Raw members travel exactly as stored. Flag members are one byte;
// the decoder stores 0 or 1. Signed 32-bit members travel big-endian.
#ifndef ZRCOMM_RECORDS_H
#define ZRCOMM_RECORDS_H

#include <cstdint>
#include <map>

#include "zrcomm/export.h"

// Plain data that a channel keeps for the host. The library never names its
// members: it only copies and releases entries together with their channel.
struct DOInfo {
  uint32_t words[36] = {};
};
static_assert(sizeof(DOInfo) == 144, "DOInfo is 144 bytes of plain data");

// One channel of a configuration request.
struct ZRCOMM_API ZrChConf {
  int32_t field23 = 0;
  int32_t spareInt1 = 0;
  int32_t spareInt2 = 0;
  unsigned char spareFlag1 = 0;
  unsigned char field33 = 0;
  unsigned char field39 = 0;
  int32_t field25 = 0;  // closes the channel's block on the wire
  int32_t field76 = 0;
  int32_t spareInt3 = 0;
  char field24[256] = {};
  char field26[128] = {};
  int32_t field51 = 0;
  int32_t field53 = 0;
  char presets[1024] = {};  // list of comma-closed items, sent in pairs
  char field43[256] = {};
  char field44[32] = {};
  char field52[32] = {};
  char field48[64] = {};
  unsigned char spareFlag2 = 0;
  unsigned char field45 = 0;
  unsigned char field65 = 1;  // the one member whose default is not zero
  unsigned char field73 = 0;
  unsigned char spareFlag3 = 0;
  unsigned char spareFlag4 = 0;
  unsigned char spareFlag5 = 0;
  int32_t field72 = 0;
  std::map<int32_t, DOInfo> doInfos;
  int32_t field46 = 0;
  int32_t field47 = 0;
};

// The request record: one member for every request-level wire field of every
// request type, the two channel maps, and the presence mask that the decoder
// fills. Default construction and Reset() give the same all-zero state.
struct ZRCOMM_API ZrCommRequest {
  int32_t type = 0;
  unsigned char field03[6] = {};
  unsigned char field04[6] = {};
  char field05[128] = {};
  char srcAddr[32] = {};  // sent whole; on receipt the sender's address
  char dstAddr[32] = {};  // destination of a unicast send; never sent
  std::map<int32_t, ZrChConf> channels;
  char field18[128] = {};
  char field21[32] = {};
  char field40[32] = {};
  char field54[128] = {};
  unsigned char field16[4] = {};
  unsigned char field17[6] = {};
  int32_t field19 = 0;
  int32_t field20 = 0;
  int32_t channelCount = 0;  // keys 0..channelCount-1 of each map are sent
  int32_t field37 = 0;
  int32_t field38 = 0;
  uint32_t spareWord1 = 0;
  uint32_t spareWord2 = 0;
  char field41[512] = {};
  char field66[512] = {};
  char field49[512] = {};
  char field58[512] = {};
  char field63[8] = {};
  char field68[128] = {};
  char field69[33] = {};
  char field75[32] = {};
  int32_t field55 = 0;
  int32_t field56 = 0;
  int32_t field62 = 0;
  int32_t field57 = 0;
  int32_t field70 = 0;
  int32_t field60 = 0;
  int32_t field74 = 0;
  uint32_t spareWord3 = 0;
  std::map<int32_t, ZrChConf> channels2;
  char field31[32] = {};
  unsigned char field35[32] = {};  // sent as all 32 bytes
  int32_t field36 = 0;
  unsigned char field14[6] = {};
  unsigned char spareBytes[2] = {};
  unsigned char field06 = 0;
  unsigned char field07[4] = {};
  unsigned char field08[4] = {};
  unsigned char field09[4] = {};
  unsigned char field10[4] = {};
  char field11[128] = {};
  char field13[128] = {};
  unsigned char spareBlock1[128] = {};
  unsigned char field12[6] = {};
  unsigned char spareBlock2[130] = {};
  int32_t field15 = 0;
  int32_t field30 = 0;
  unsigned char spareBlock3[8] = {};
  int32_t field64 = 0;
  char field80[32] = {};
  int32_t field27 = 0;
  int32_t field28 = 0;
  int32_t field29 = 0;
  uint32_t fieldMask = 0;  // presence bits set by the decoder
  int32_t field50 = 0;
  int32_t field61 = 0;
  char field67[32] = {};
  char field81[128] = {};  // sent only when not empty

  ZrCommRequest() = default;
  ZrCommRequest(const ZrCommRequest&) = default;
  ZrCommRequest(ZrCommRequest&&) = default;
  ZrCommRequest& operator=(ZrCommRequest&&) = default;
  // Copies every byte of every plain member (also what follows a text's
  // terminator) and every channel; the copy shares nothing with the source.
  ZrCommRequest& operator=(const ZrCommRequest& other);

  // Empties both maps and zeroes every other member, in place: nothing but
  // the channels is released, and nothing is allocated.
  void Reset();
};

#endif  // ZRCOMM_RECORDS_H
