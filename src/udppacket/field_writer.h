// The sending side of each encoding: appends the fields that a layout lists,
// in order, each as its catalogue row says.
//
// The code for each field id is expanded at compile time from the one list
// of catalogue rows (request_field_list.h, channel_field_list.h), and each
// field is written straight into the builder's buffer after one test that
// it fits whole. A field that does not fit, or whose data is too long for
// a field, goes through the builder's own primitive instead, which appends
// what fits, logs and returns exactly what it always does: the bytes, the
// result and the log lines are those of a compose made of the primitives.
#ifndef ZRCOMM_SRC_UDPPACKET_FIELD_WRITER_H
#define ZRCOMM_SRC_UDPPACKET_FIELD_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>

#include "records/byte_copy.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/layouts.h"
#include "zrcomm/udppacket.h"

namespace zrcomm::detail {

class FieldWriter {
 public:
  // Writes at the builder's current end; the builder's length is brought up
  // to date when the writer is destroyed.
  explicit FieldWriter(UDPPacket& packet)
      : packet_(packet), buffer_(packet.buffer), length_(packet.length) {}
  ~FieldWriter() { packet_.length = length_; }
  FieldWriter(const FieldWriter&) = delete;
  FieldWriter& operator=(const FieldWriter&) = delete;

  int32_t Length() const { return length_; }
  const unsigned char* Buffer() const { return buffer_; }

  // As AppendBytes, AppendDataField and AppendValField.
  int32_t Bytes(const unsigned char* data, int count);
  int32_t Data(unsigned id, const unsigned char* data, int n) {
    if (data != nullptr && n >= 0 && n <= kZrMaxFieldData && n <= kZrMaxDatagram - 2 - length_) {
      buffer_[length_] = static_cast<unsigned char>(id);
      buffer_[length_ + 1] = static_cast<unsigned char>(n);
      CopyLong(buffer_ + length_ + 2, data, static_cast<size_t>(n));
      length_ += 2 + n;
      return kOk;
    }
    return ThroughPrimitive(id, data, n);
  }
  int32_t Value(unsigned id, uint32_t value) {
    if (length_ <= kZrMaxDatagram - 6) {
      buffer_[length_] = static_cast<unsigned char>(id);
      buffer_[length_ + 1] = 4;
      const uint32_t bigEndian = __builtin_bswap32(value);
      std::memcpy(buffer_ + length_ + 2, &bigEndian, sizeof bigEndian);
      length_ += 6;
      return kOk;
    }
    return ValueThroughPrimitive(id, value);
  }

  // The common header's fields.
  int32_t Header(const ZrCommRequest& request);
  // What a layout puts between the header and the checksum: its body, then
  // the channel blocks of channels and, with a second map, the map switch
  // and the blocks of channels2. The keys visited are those present in a
  // map from 0 up to channelCount - 1, so the cost follows the channels
  // sent, whatever channelCount says.
  int32_t Body(const ZrLayout& layout, const ZrCommRequest& request);
  // The four preset fields of a preset text (AppendPresetFields).
  int32_t Presets(const char* presets, size_t capacity);

 private:
  int32_t ThroughPrimitive(unsigned id, const unsigned char* data, int n);
  int32_t ValueThroughPrimitive(unsigned id, uint32_t value);
  int32_t Channels(const std::map<int32_t, ZrChConf>& channels, int32_t channelCount,
                   const ZrLayout& layout);
  template <typename Record>
  int32_t Fields(const uint8_t* ids, int count, const Record& record);
  int32_t MapSwitch();
  class Run;

  UDPPacket& packet_;
  unsigned char* const buffer_;
  int32_t length_;
};

}  // namespace zrcomm::detail

#endif  // ZRCOMM_SRC_UDPPACKET_FIELD_WRITER_H
