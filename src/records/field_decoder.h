// The receiving side of the catalogue for one walk over a datagram: stores
// each field in its member, sets its presence bit, and keeps the channel
// cursor that tells which channel of which map a channel field belongs to.
//
// The code for each field id is expanded at compile time from the one list
// of catalogue rows (request_field_list.h, channel_field_list.h): a switch
// on the id whose cases know their member, its size, their length rule and
// their presence bit as constants. The rule itself is ZrFieldInfo's, the
// same that the catalogue's rows answer to tools.
#ifndef ZRCOMM_SRC_RECORDS_FIELD_DECODER_H
#define ZRCOMM_SRC_RECORDS_FIELD_DECODER_H

#include <cstdint>
#include <cstring>
#include <map>

#include "records/byte_copy.h"
#include "records/channel_field_list.h"
#include "records/record_writes.h"
#include "records/request_field_list.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/records.h"

namespace zrcomm::detail {

class FieldDecoder {
 public:
  // The cursor starts at key 0 of channels. The record's plain members are
  // expected to be reset; channels that its maps already hold (under keys
  // 0, 1, 2 and so on, as a walk leaves them) are spare nodes: the walk
  // reuses them, reset to their defaults, for the channels it creates, and
  // the decoder releases those it did not reuse when it is destroyed. Maps
  // in any other state are emptied first. With a table of writes (kept by
  // the parser from walk to walk) a reused channel is reset by clearing
  // what earlier walks wrote into it; without one, whole.
  // The request-level writes are counted into requestWrites when given.
  explicit FieldDecoder(ZrCommRequest& record, ChannelWriteTable* writes = nullptr,
                        RequestWrites* requestWrites = nullptr);
  ~FieldDecoder();
  FieldDecoder(const FieldDecoder&) = delete;
  FieldDecoder& operator=(const FieldDecoder&) = delete;

  // Decodes one catalogued field whose n data bytes lie inside the
  // datagram. false when n breaks the row's length rule: then nothing is
  // stored, no channel is created and the cursor does not move.
  bool Decode(const ZrFieldInfo& row, const unsigned char* data, int n);

  // Why a walk stopped.
  enum class Stop : uint8_t {
    kEnd,       // every field is decoded, or an unrecognised one ran past the end
    kChecksum,  // the checksum field (id 34) stands at offset, whole
    kRefused,   // the field at offset breaks its length rule
    kCutShort,  // the recognised field at offset runs past the end
  };

  // Decodes the fields of data[0, length) from offset on, in order, until
  // one of the reasons above; offset is then that of the field concerned
  // (or length or more at the end). Unrecognised ids are stepped over.
  Stop Walk(const unsigned char* data, int length, int32_t& offset);

 private:
  enum class Step : uint8_t { kStored, kRefused, kChecksum, kUnrecognised };
  using Channels = std::map<int32_t, ZrChConf>;

  // Inlined into the walk's loop: a call per field costs more than most
  // fields' stores.
  __attribute__((always_inline)) inline Step DecodeOne(unsigned id, const unsigned char* data,
                                                       int n, uint32_t& mask);
  __attribute__((always_inline)) ZrChConf& Channel() {
    return current_ != nullptr ? *current_ : Open();
  }
  ZrChConf& Open();
  void SwitchMap();

  ZrCommRequest& record_;
  Channels* map_;
  int32_t key_ = 0;
  ZrChConf* current_ = nullptr;  // the channel under key_, once opened
  ChannelWriteTable* table_;
  // Zeroed only when no counts are given: 128 bytes a parse need not clear.
  RequestWrites untrackedRequest_;
  uint16_t* requestWrites_;  // the counts of the record's members
  ChannelWrites untracked_ = {};
  uint16_t* writes_ = untracked_;  // the counts of the current channel
  Channels::iterator next_;        // the node under key_, or the map's end
  // Per map: the channels this walk has created, under keys 0 to count - 1;
  // the nodes under higher keys are spare.
  int32_t created_[2] = {0, 0};
};

namespace decode {

// Every helper of a field's case is inlined into it, so that the case's
// constants (size, rule, bit) fold: the compiler's own limits gave up on
// the largest switch.
#define ZR_DECODE_INLINE __attribute__((always_inline)) inline

constexpr uint32_t Bit(int bit) {
  return bit < 0 ? 0u : 1u << bit;
}

// The length rule of a row, as the catalogue states it.
template <ZrEncoding E, size_t Size>
ZR_DECODE_INLINE constexpr bool Accepts(int n) {
  constexpr ZrFieldInfo row{0,       ZrFieldScope::kRequest,      E,      -1, false,
                            nullptr, static_cast<uint16_t>(Size), nullptr};
  return row.Accepts(n);
}

// The value of up to four bytes, most significant first; bytes that are
// not carried count as zero.
ZR_DECODE_INLINE int32_t BigEndianValue(const unsigned char* data, int n) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | (i < n ? data[i] : 0u);
  return static_cast<int32_t>(value);
}

// How a field's data lands in its member, by encoding; the caller has
// checked the length rule. Returns how many of the member's first bytes
// may now hold data.
template <ZrEncoding E, typename Member>
ZR_DECODE_INLINE size_t Store(Member& member, const unsigned char* data, int n) {
  auto* bytes = reinterpret_cast<unsigned char*>(&member);
  if constexpr (E == ZrEncoding::kValue) {
    uint32_t value;
    std::memcpy(&value, data, sizeof value);
    value = __builtin_bswap32(value);
    std::memcpy(bytes, &value, sizeof value);
    return sizeof value;
  } else if constexpr (E == ZrEncoding::kShortValue) {
    const int32_t value = BigEndianValue(data, n);
    std::memcpy(bytes, &value, sizeof value);
    return sizeof value;
  } else if constexpr (E == ZrEncoding::kRaw) {
    std::memcpy(bytes, data, sizeof(Member));
    return sizeof(Member);
  } else if constexpr (E == ZrEncoding::kFlag || E == ZrEncoding::kFlag4) {
    *bytes = data[0] != 0 ? 1 : 0;
    return 1;
  } else if constexpr (E == ZrEncoding::kTextCleared) {
    ClearLong(bytes, sizeof(Member));
    CopyBytes<sizeof(Member)>(bytes, data, static_cast<size_t>(n));
    return static_cast<size_t>(n);
  } else if constexpr (E == ZrEncoding::kText || E == ZrEncoding::kBytes) {
    CopyBytes<sizeof(Member)>(bytes, data, static_cast<size_t>(n));
    return static_cast<size_t>(n);
  } else {
    static_assert(E == ZrEncoding::kPresetPiece, "every encoding of a member is handled");
    // A piece that would overflow the preset text is dropped whole.
    const size_t used = strnlen(reinterpret_cast<const char*>(bytes), sizeof(Member));
    if (n > 0 && used + static_cast<size_t>(n) <= sizeof(Member)) {
      CopyLong(bytes + used, data, static_cast<size_t>(n));
      return used + static_cast<size_t>(n);
    }
    return used;
  }
}

// Ids that the walk decodes rather than steps over: every catalogued id and
// the checksum field.
struct RecognisedIds {
  bool ids[256] = {};
  constexpr RecognisedIds() {
#define ZR_RECOGNISE(id, ...) ids[id] = true;
#define ZR_RECOGNISE_SWITCH(id) ids[id] = true;
    ZR_REQUEST_FIELD_LIST(ZR_RECOGNISE)
    ZR_CHANNEL_FIELD_LIST(ZR_RECOGNISE, ZR_RECOGNISE_SWITCH)
#undef ZR_RECOGNISE
#undef ZR_RECOGNISE_SWITCH
    ids[kZrChecksumFieldId] = true;
  }
};
inline constexpr RecognisedIds kRecognised;

#undef ZR_DECODE_INLINE

}  // namespace decode

__attribute__((always_inline)) inline FieldDecoder::Step FieldDecoder::DecodeOne(
    unsigned id, const unsigned char* data, int n, uint32_t& mask) {
  switch (id) {
#define ZR_DECODE_REQUEST(id, enc, member, bit, omit)                                       \
  case id:                                                                                  \
    if (!decode::Accepts<ZrEncoding::enc, sizeof record_.member>(n)) return Step::kRefused; \
    {                                                                                       \
      const size_t written = decode::Store<ZrEncoding::enc>(record_.member, data, n);       \
      uint16_t& count = requestWrites_[kRequestWriteSlots.ofId[id]];                        \
      if (count < written) count = static_cast<uint16_t>(written);                          \
    }                                                                                       \
    mask |= decode::Bit(bit);                                                               \
    return Step::kStored;
#define ZR_DECODE_CHANNEL(id, enc, member, bit, omit)                                          \
  case id:                                                                                     \
    if (!decode::Accepts<ZrEncoding::enc, sizeof(ZrChConf::member)>(n)) return Step::kRefused; \
    {                                                                                          \
      const size_t written = decode::Store<ZrEncoding::enc>(Channel().member, data, n);        \
      constexpr int kSlot = kChannelWriteSlots.ofId[id];                                       \
      if constexpr (kSlot >= 0) {                                                              \
        if (writes_[kSlot] < written) writes_[kSlot] = static_cast<uint16_t>(written);         \
      } else {                                                                                 \
        writes_[kFixedSlot] |= kChannelWriteSlots.fixedBitOfId[id];                            \
      }                                                                                        \
    }                                                                                          \
    mask |= decode::Bit(bit);                                                                  \
    if (id == kZrChannelCloseFieldId) {                                                        \
      ++key_;                                                                                  \
      current_ = nullptr;                                                                      \
    }                                                                                          \
    return Step::kStored;
#define ZR_DECODE_MAP_SWITCH(id)                                               \
  case id:                                                                     \
    if (!decode::Accepts<ZrEncoding::kMapSwitch, 0>(n)) return Step::kRefused; \
    if (decode::BigEndianValue(data, n) == kZrMapSwitchValue) SwitchMap();     \
    return Step::kStored;
    ZR_REQUEST_FIELD_LIST(ZR_DECODE_REQUEST)
    ZR_CHANNEL_FIELD_LIST(ZR_DECODE_CHANNEL, ZR_DECODE_MAP_SWITCH)
#undef ZR_DECODE_REQUEST
#undef ZR_DECODE_CHANNEL
#undef ZR_DECODE_MAP_SWITCH
    case kZrChecksumFieldId:
      return Step::kChecksum;
    default:
      return Step::kUnrecognised;
  }
}

}  // namespace zrcomm::detail

#endif  // ZRCOMM_SRC_RECORDS_FIELD_DECODER_H
