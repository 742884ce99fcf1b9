// What the walks have written into a parser's record, so that the record
// and the channel nodes kept for the next datagram are reset by clearing
// only those bytes: the record is 3.8 KB and a channel 1.9 KB, of which a
// datagram fills a fraction. For each request-level member, a count of its
// first bytes that may be other than zero; for each channel, the same for
// each text member (each channel row whose data is a run of bytes, the
// four preset rows sharing one), its fixed-size members being simply set
// to their defaults.
#ifndef ZRCOMM_SRC_RECORDS_RECORD_WRITES_H
#define ZRCOMM_SRC_RECORDS_RECORD_WRITES_H

#include <cstdint>

#include "records/channel_field_list.h"
#include "records/request_field_list.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/records.h"

namespace zrcomm::detail {

// The slot of each request-level id's member: its row's place in the list.
struct RequestWriteSlots {
  int8_t ofId[256] = {};
  int count = 0;
  constexpr RequestWriteSlots() {
    for (int8_t& slot : ofId) slot = -1;
#define ZR_SLOT(id, ...) ofId[id] = static_cast<int8_t>(count++);
    ZR_REQUEST_FIELD_LIST(ZR_SLOT)
#undef ZR_SLOT
  }
};
inline constexpr RequestWriteSlots kRequestWriteSlots;

constexpr int kRequestWriteSlotCount = 64;
static_assert(kRequestWriteSlots.count <= kRequestWriteSlotCount, "a slot for each member");
using RequestWrites = uint16_t[kRequestWriteSlotCount];

// Gives a record whose members' writes are counted in `writes` (and whose
// other members no walk writes) the values of a reset record, but for the
// channel maps, and sets the counts to zero.
void ResetWritten(ZrCommRequest& record, RequestWrites& writes);

constexpr bool IsRun(ZrEncoding encoding) {
  return encoding == ZrEncoding::kText || encoding == ZrEncoding::kTextCleared ||
         encoding == ZrEncoding::kBytes || encoding == ZrEncoding::kPresetPiece;
}

// The slot of each channel id's text member, or -1; and for a fixed-size
// member its bit in the slot kFixedSlot, which tells which of them a walk
// set (the others hold their defaults), or 0.
struct ChannelWriteSlots {
  int8_t ofId[256] = {};
  uint16_t fixedBitOfId[256] = {};
  int count = 0;
  int fixedCount = 0;
  constexpr ChannelWriteSlots() {
    for (int8_t& slot : ofId) slot = -1;
    int presets = -1;
#define ZR_SLOT(id, enc, member, bit, omit)                       \
  if (ZrEncoding::enc == ZrEncoding::kPresetPiece) {              \
    if (presets < 0) presets = count++;                           \
    ofId[id] = static_cast<int8_t>(presets);                      \
  } else if (IsRun(ZrEncoding::enc)) {                            \
    ofId[id] = static_cast<int8_t>(count++);                      \
  } else {                                                        \
    fixedBitOfId[id] = static_cast<uint16_t>(1u << fixedCount++); \
  }
#define ZR_NO_SLOT(id)
    ZR_CHANNEL_FIELD_LIST(ZR_SLOT, ZR_NO_SLOT)
#undef ZR_SLOT
#undef ZR_NO_SLOT
  }
};
inline constexpr ChannelWriteSlots kChannelWriteSlots;

// One channel's counts, and the table of a parser: the channels under keys
// 0 to kTrackedChannels - 1 of each map. A channel under a higher key is
// reset whole.
constexpr int kChannelWriteSlotCount = 8;
constexpr int kFixedSlot = kChannelWriteSlotCount - 1;
constexpr int kTrackedChannels = 256;
static_assert(kChannelWriteSlots.count <= kFixedSlot, "a slot for each text member");
static_assert(kChannelWriteSlots.fixedCount <= 16, "a bit for each fixed-size member");
using ChannelWrites = uint16_t[kChannelWriteSlotCount];
using ChannelWriteTable = ChannelWrites[2][kTrackedChannels];

// Gives a channel whose writes are counted in `writes` the values of a
// newly constructed one, and sets the counts to zero.
void ResetWritten(ZrChConf& channel, ChannelWrites& writes);

// Makes `to` a copy of `from`, a channel that holds its defaults but for
// what `writes` counts: `to` is reset whole and only the written bytes are
// copied, which reads a few dozen bytes of `from` instead of all 1.9 KB.
void CopyWritten(ZrChConf& to, const ZrChConf& from, const ChannelWrites& writes);

}  // namespace zrcomm::detail

#endif  // ZRCOMM_SRC_RECORDS_RECORD_WRITES_H
