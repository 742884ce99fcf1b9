#include "records/field_decoder.h"

#include <cstring>
#include <tuple>
#include <utility>

#include "records/byte_copy.h"
#include "records/record_reset.h"

namespace zrcomm::detail {
namespace {

// Whether a map holds exactly the keys 0 to size - 1, as a walk leaves it.
bool NumberedFrom0(const std::map<int32_t, ZrChConf>& channels) {
  return channels.empty() ||
         (channels.begin()->first == 0 &&
          channels.rbegin()->first == static_cast<int32_t>(channels.size()) - 1);
}

const ZrChConf kDefaultChannel;

}  // namespace

void ResetWritten(ZrChConf& channel, ChannelWrites& writes) {
#define ZR_RESET_MEMBER(id, enc, member, bit, omit)                               \
  if constexpr (kChannelWriteSlots.ofId[id] >= 0) {                               \
    constexpr int kSlot = kChannelWriteSlots.ofId[id];                            \
    ClearBytes<sizeof channel.member>(&channel.member, writes[kSlot]);            \
    writes[kSlot] = 0;                                                            \
  } else if ((writes[kFixedSlot] & kChannelWriteSlots.fixedBitOfId[id]) != 0) {   \
    std::memcpy(&channel.member, &kDefaultChannel.member, sizeof channel.member); \
  }
#define ZR_NO_MEMBER(id)
  ZR_CHANNEL_FIELD_LIST(ZR_RESET_MEMBER, ZR_NO_MEMBER)
#undef ZR_RESET_MEMBER
#undef ZR_NO_MEMBER
  writes[kFixedSlot] = 0;
  // No field fills the other members, so they have kept their defaults.
  if (!channel.doInfos.empty()) channel.doInfos.clear();
}

void ResetWritten(ZrCommRequest& record, RequestWrites& writes) {
#define ZR_RESET_MEMBER(id, enc, member, bit, omit)              \
  {                                                              \
    uint16_t& count = writes[kRequestWriteSlots.ofId[id]];       \
    if (count != 0) {                                            \
      if constexpr (IsRun(ZrEncoding::enc)) {                    \
        ClearBytes<sizeof record.member>(&record.member, count); \
      } else {                                                   \
        std::memset(&record.member, 0, sizeof record.member);    \
      }                                                          \
      count = 0;                                                 \
    }                                                            \
  }
  ZR_REQUEST_FIELD_LIST(ZR_RESET_MEMBER)
#undef ZR_RESET_MEMBER
  record.fieldMask = 0;
}

void CopyWritten(ZrChConf& to, const ZrChConf& from, const ChannelWrites& writes) {
  ResetChannel(to);
#define ZR_COPY_MEMBER(id, enc, member, bit, omit)                                              \
  if constexpr (kChannelWriteSlots.ofId[id] >= 0) {                                             \
    CopyBytes<sizeof to.member>(&to.member, &from.member, writes[kChannelWriteSlots.ofId[id]]); \
  } else if ((writes[kFixedSlot] & kChannelWriteSlots.fixedBitOfId[id]) != 0) {                 \
    std::memcpy(&to.member, &from.member, sizeof to.member);                                    \
  }
#define ZR_NO_MEMBER(id)
  ZR_CHANNEL_FIELD_LIST(ZR_COPY_MEMBER, ZR_NO_MEMBER)
#undef ZR_COPY_MEMBER
#undef ZR_NO_MEMBER
}

FieldDecoder::FieldDecoder(ZrCommRequest& record, ChannelWriteTable* writes,
                           RequestWrites* requestWrites)
    : record_(record),
      map_(&record.channels),
      table_(writes),
      requestWrites_(requestWrites != nullptr ? *requestWrites : untrackedRequest_) {
  if (requestWrites == nullptr) std::memset(untrackedRequest_, 0, sizeof untrackedRequest_);
  if (!NumberedFrom0(record.channels)) record.channels.clear();
  if (!NumberedFrom0(record.channels2)) record.channels2.clear();
  next_ = map_->begin();
}

FieldDecoder::~FieldDecoder() {
  // Spare nodes that no channel of this walk took are released: the record
  // holds exactly the channels that the datagram carried.
  Channels* maps[2] = {&record_.channels, &record_.channels2};
  for (int m = 0; m < 2; ++m) {
    if (static_cast<int32_t>(maps[m]->size()) > created_[m]) {
      maps[m]->erase(maps[m]->lower_bound(created_[m]), maps[m]->end());
    }
  }
}

bool FieldDecoder::Decode(const ZrFieldInfo& row, const unsigned char* data, int n) {
  uint32_t mask = 0;
  const Step step = DecodeOne(row.id, data, n, mask);
  record_.fieldMask |= mask;
  return step == Step::kStored;
}

FieldDecoder::Stop FieldDecoder::Walk(const unsigned char* data, int length, int32_t& at) {
  // The offset and the presence bits are kept in registers and stored once.
  int32_t offset = at;
  uint32_t mask = 0;
  Stop stop = Stop::kEnd;
  while (offset < length) {
    const unsigned id = data[offset];
    // A field without its length byte, or whose data runs past the end:
    // an unrecognised one ends the walk, a recognised one is cut short.
    if (offset + 1 >= length || data[offset + 1] > length - offset - 2) {
      if (decode::kRecognised.ids[id]) stop = Stop::kCutShort;
      break;
    }
    const int n = data[offset + 1];
    const Step step = DecodeOne(id, data + offset + 2, n, mask);
    if (step == Step::kRefused) {
      stop = Stop::kRefused;
      break;
    }
    if (step == Step::kChecksum) {
      stop = Stop::kChecksum;
      break;
    }
    offset += 2 + n;
  }
  at = offset;
  record_.fieldMask |= mask;
  return stop;
}

// The channel under the current key, on the first field that goes to it.
// The map holds the keys 0 to size - 1: the channels of this walk first,
// spare nodes after them, so next_ is the node of the current key if there
// is one.
ZrChConf& FieldDecoder::Open() {
  const int m = map_ == &record_.channels ? 0 : 1;
  int32_t& created = created_[m];
  const bool tracked = table_ != nullptr && key_ < kTrackedChannels;
  ChannelWrites& writes = tracked ? (*table_)[m][key_] : untracked_;
  writes_ = writes;
  Channels::iterator node = next_;
  if (node == map_->end()) {
    node = map_->emplace_hint(node, std::piecewise_construct, std::forward_as_tuple(key_),
                              std::forward_as_tuple());
    ++created;
    std::memset(writes, 0, sizeof writes);
  } else if (key_ == created) {
    if (tracked) {
      ResetWritten(node->second, writes);
    } else {
      ResetChannel(node->second);
    }
    ++created;
  }
  next_ = std::next(node);
  current_ = &node->second;
  return *current_;
}

// One way only: nothing makes channels current again.
void FieldDecoder::SwitchMap() {
  map_ = &record_.channels2;
  key_ = 0;
  current_ = nullptr;
  next_ = map_->begin();
}

}  // namespace zrcomm::detail
