#include "udppacket/field_writer.h"

#include <cstdlib>

#include "common/log.h"
#include "records/channel_field_list.h"
#include "records/request_field_list.h"
#include "zrcomm/catalogue.h"

namespace zrcomm::detail {
namespace {

constexpr const char* kSource = "udppacket";

// A preset piece holds whole pairs of items and at most this many bytes.
constexpr size_t kPresetPieceMax = 254;
constexpr int kPresetFieldCount = 4;

// End of the pair that starts at begin (just past its second comma), or
// null when no complete pair starts there.
const char* PairEnd(const char* begin, const char* end) {
  int commas = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p == ',' && ++commas == 2) return p + 1;
  }
  return nullptr;
}

// The preset ids in catalogue order: the order in which the pieces go out.
struct PresetIds {
  uint8_t ids[kPresetFieldCount] = {};
  int count = 0;
  constexpr PresetIds() {
#define ZR_PRESET_ID(id, enc, member, bit, omit) \
  if (ZrEncoding::enc == ZrEncoding::kPresetPiece && count < kPresetFieldCount) ids[count++] = id;
#define ZR_NO_PRESET(id)
    ZR_CHANNEL_FIELD_LIST(ZR_PRESET_ID, ZR_NO_PRESET)
#undef ZR_PRESET_ID
#undef ZR_NO_PRESET
  }
};
constexpr PresetIds kPresetIds;
static_assert(kPresetIds.count == kPresetFieldCount, "a preset text goes out in four fields");

}  // namespace

int32_t FieldWriter::Bytes(const unsigned char* data, int count) {
  if (data != nullptr && count >= 0 && count <= kZrMaxDatagram - length_) {
    std::memcpy(buffer_ + length_, data, static_cast<size_t>(count));
    length_ += count;
    return kOk;
  }
  packet_.length = length_;
  const int32_t rc = packet_.AppendBytes(data, count);
  length_ = packet_.length;
  return rc;
}

int32_t FieldWriter::ThroughPrimitive(unsigned id, const unsigned char* data, int n) {
  packet_.length = length_;
  const int32_t rc = packet_.AppendDataField(id, data, n);
  length_ = packet_.length;
  return rc;
}

int32_t FieldWriter::ValueThroughPrimitive(unsigned id, uint32_t value) {
  packet_.length = length_;
  const int32_t rc = packet_.AppendValField(id, value);
  length_ = packet_.length;
  return rc;
}

#define ZR_WRITE_INLINE __attribute__((always_inline)) inline

// The per-field code for one run of fields, with the builder's length in a
// local of its own: a length kept in memory would be reloaded after every
// byte written to the buffer, which may alias it as far as the compiler
// knows. Everything here is inlined into the loop over the run's ids.
class FieldWriter::Run {
 public:
  explicit Run(FieldWriter& writer)
      : writer_(writer), buffer_(writer.buffer_), length_(writer.length_) {}
  ~Run() { writer_.length_ = length_; }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  ZR_WRITE_INLINE int32_t Field(unsigned id, const ZrCommRequest& request);
  ZR_WRITE_INLINE int32_t Field(unsigned id, const ZrChConf& channel);

 private:
  // Data of at most Capacity bytes, the size of the member it comes from.
  template <size_t Capacity>
  ZR_WRITE_INLINE int32_t Data(unsigned id, const unsigned char* data, int n) {
    if (n <= kZrMaxFieldData && n <= kZrMaxDatagram - 2 - length_) {
      buffer_[length_] = static_cast<unsigned char>(id);
      buffer_[length_ + 1] = static_cast<unsigned char>(n);
      CopyBytes<Capacity>(buffer_ + length_ + 2, data, static_cast<size_t>(n));
      length_ += 2 + n;
      return kOk;
    }
    writer_.length_ = length_;
    const int32_t rc = writer_.ThroughPrimitive(id, data, n);
    length_ = writer_.length_;
    return rc;
  }
  ZR_WRITE_INLINE int32_t Value(unsigned id, uint32_t value) {
    if (length_ <= kZrMaxDatagram - 6) {
      buffer_[length_] = static_cast<unsigned char>(id);
      buffer_[length_ + 1] = 4;
      const uint32_t bigEndian = __builtin_bswap32(value);
      std::memcpy(buffer_ + length_ + 2, &bigEndian, sizeof bigEndian);
      length_ += 6;
      return kOk;
    }
    writer_.length_ = length_;
    const int32_t rc = writer_.ValueThroughPrimitive(id, value);
    length_ = writer_.length_;
    return rc;
  }
  int32_t Presets(const char* presets, size_t capacity) {
    writer_.length_ = length_;
    const int32_t rc = writer_.Presets(presets, capacity);
    length_ = writer_.length_;
    return rc;
  }
  template <ZrEncoding E, bool OmitWhenEmpty, typename Member>
  ZR_WRITE_INLINE int32_t Put(unsigned id, const Member& member);

  FieldWriter& writer_;
  unsigned char* const buffer_;
  int32_t length_;
};

template <ZrEncoding E, bool OmitWhenEmpty, typename Member>
ZR_WRITE_INLINE int32_t FieldWriter::Run::Put(unsigned id, const Member& member) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&member);
  if constexpr (E == ZrEncoding::kValue || E == ZrEncoding::kShortValue) {
    return Value(id, static_cast<uint32_t>(member));
  } else if constexpr (E == ZrEncoding::kRaw || E == ZrEncoding::kBytes) {
    return Data<sizeof(Member)>(id, bytes, sizeof(Member));
  } else if constexpr (E == ZrEncoding::kFlag) {
    return Data<1>(id, bytes, 1);
  } else if constexpr (E == ZrEncoding::kFlag4) {
    // Receivers read the first byte only; the rest is sent as zero.
    const unsigned char flag[4] = {bytes[0], 0, 0, 0};
    return Data<sizeof flag>(id, flag, sizeof flag);
  } else if constexpr (E == ZrEncoding::kText || E == ZrEncoding::kTextCleared) {
    const size_t n = strnlen(reinterpret_cast<const char*>(bytes), sizeof(Member));
    if (OmitWhenEmpty && n == 0) return kOk;
    return Data<sizeof(Member)>(id, bytes, static_cast<int>(n));
  } else {
    static_assert(E == ZrEncoding::kPresetPiece, "every encoding of a member is handled");
    return Presets(reinterpret_cast<const char*>(bytes), sizeof(Member));
  }
}

// The layouts send only catalogued ids; an id without a case is a defect
// of the tables themselves, not of any input.
ZR_WRITE_INLINE int32_t FieldWriter::Run::Field(unsigned id, const ZrCommRequest& request) {
  switch (id) {
#define ZR_ENCODE_REQUEST(id, enc, member, bit, omit) \
  case id:                                            \
    return Put<ZrEncoding::enc, omit>(id, request.member);
    ZR_REQUEST_FIELD_LIST(ZR_ENCODE_REQUEST)
#undef ZR_ENCODE_REQUEST
  }
  std::abort();
}

ZR_WRITE_INLINE int32_t FieldWriter::Run::Field(unsigned id, const ZrChConf& channel) {
  switch (id) {
#define ZR_ENCODE_CHANNEL(id, enc, member, bit, omit) \
  case id:                                            \
    return Put<ZrEncoding::enc, omit>(id, channel.member);
#define ZR_ENCODE_MAP_SWITCH(id) \
  case id:                       \
    return Value(id, kZrMapSwitchValue);
    ZR_CHANNEL_FIELD_LIST(ZR_ENCODE_CHANNEL, ZR_ENCODE_MAP_SWITCH)
#undef ZR_ENCODE_CHANNEL
#undef ZR_ENCODE_MAP_SWITCH
  }
  std::abort();
}

int32_t FieldWriter::MapSwitch() {
#define ZR_NO_MEMBER(...)
#define ZR_SEND_MAP_SWITCH(id) return Value(id, kZrMapSwitchValue);
  ZR_CHANNEL_FIELD_LIST(ZR_NO_MEMBER, ZR_SEND_MAP_SWITCH)
#undef ZR_NO_MEMBER
#undef ZR_SEND_MAP_SWITCH
}

template <typename Record>
int32_t FieldWriter::Fields(const uint8_t* ids, int count, const Record& record) {
  Run run(*this);
  for (int i = 0; i < count; ++i) {
    const int32_t rc = run.Field(ids[i], record);
    if (rc != kOk) return rc;
  }
  return kOk;
}

#undef ZR_WRITE_INLINE

int32_t FieldWriter::Header(const ZrCommRequest& request) {
  int count = 0;
  const uint8_t* ids = ZrHeaderFields(&count);
  return Fields(ids, count, request);
}

int32_t FieldWriter::Channels(const std::map<int32_t, ZrChConf>& channels, int32_t channelCount,
                              const ZrLayout& layout) {
  // Keys 0 to channelCount - 1, in order; an absent key sends nothing.
  for (auto it = channels.lower_bound(0); it != channels.end() && it->first < channelCount; ++it) {
    const int32_t rc = Fields(layout.channelBlock, layout.channelBlockCount, it->second);
    if (rc != kOk) return rc;
  }
  return kOk;
}

int32_t FieldWriter::Body(const ZrLayout& layout, const ZrCommRequest& request) {
  int32_t rc = Fields(layout.body, layout.bodyCount, request);
  if (rc != kOk || layout.channelBlock == nullptr) return rc;
  rc = Channels(request.channels, request.channelCount, layout);
  if (rc != kOk || !layout.secondMap) return rc;
  rc = MapSwitch();
  if (rc != kOk) return rc;
  return Channels(request.channels2, request.channelCount, layout);
}

int32_t FieldWriter::Presets(const char* presets, size_t capacity) {
  const char* cursor = presets;
  const char* const end = presets + strnlen(presets, capacity);
  if (cursor == end) return kOk;

  // Plan the four pieces first, so that a text that cannot be sent whole is
  // refused before anything is appended.
  const char* pieceEnd[kPresetFieldCount];
  for (auto& limit : pieceEnd) {
    const char* const pieceBegin = cursor;
    for (const char* pair = PairEnd(cursor, end);
         pair != nullptr && static_cast<size_t>(pair - pieceBegin) <= kPresetPieceMax;
         pair = PairEnd(cursor, end)) {
      cursor = pair;
    }
    limit = cursor;
  }
  if (PairEnd(cursor, end) != nullptr) {
    Log(kSource, __LINE__, "AppendPresetFields", "Preset text does not fit.");
    return kErrParam;
  }

  const char* pieceBegin = presets;
  for (int piece = 0; piece < kPresetFieldCount; ++piece) {
    const int32_t rc =
        Data(kPresetIds.ids[piece], reinterpret_cast<const unsigned char*>(pieceBegin),
             static_cast<int>(pieceEnd[piece] - pieceBegin));
    if (rc != kOk) return rc;
    pieceBegin = pieceEnd[piece];
  }
  return kOk;
}

}  // namespace zrcomm::detail
