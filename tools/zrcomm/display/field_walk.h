// decode's walk over a datagram's fields in the parser's own order, keeping
// the channel cursor as the decoder does. It never stops early, so that the
// display can show every field, also those after one that breaks its rule.
// It only displays: the verdict on the datagram is ZrDecoder's.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_FIELD_WALK_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_FIELD_WALK_H

#include <zrcomm/catalogue.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zrtool {

enum class FieldTarget { kNone, kRequest, kChannels, kChannels2 };

struct WalkedField {
  int offset = 0;
  unsigned id = 0;
  int length = -1;                      // -1: the datagram ends before the length byte
  const unsigned char* data = nullptr;  // length bytes inside the datagram
  const ZrFieldInfo* row = nullptr;     // null for the checksum and for ids without a rule
  bool isChecksum = false;
  bool cutShort = false;    // its data runs past the end of the datagram
  bool breaksRule = false;  // its length breaks the row's length rule
  FieldTarget target = FieldTarget::kNone;
  int32_t key = 0;           // channel key, for the two channel targets
  bool switchesMap = false;  // a map switch that moved the cursor to channels2
};

struct DatagramWalk {
  bool magicMatches = false;
  std::vector<WalkedField> fields;
};

DatagramWalk WalkDatagram(const unsigned char* data, size_t length);

// "field05", "channels[0].field23", "channels2[1].presets", or "" for a
// field that fills no member.
std::string MemberPath(const WalkedField& field);

// The XOR of the bytes between the magic and the field at `offset`: what a
// checksum field there should carry, shown next to what it does carry.
unsigned char ChecksumBefore(const unsigned char* data, int offset);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_FIELD_WALK_H
