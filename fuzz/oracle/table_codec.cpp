/*
 * Parses and composes datagrams by walking the field catalogue and the per-type layouts, with ids
 * handled specially only for the checksum, the map switch and the channel close. Parsing checks
 * the magic, takes each id, length and data group through Decoder and Store into the record, and
 * judges the checksum or the required fields only after the whole walk. Composing runs the other
 * way: magic, header fields, body, channels, then a checksum over everything after the magic. Both
 * directions return the first error they meet.
 */
#include "oracle/table_codec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "zrcomm/catalogue.h"
#include "zrcomm/layouts.h"

namespace zroracle {
namespace {

__attribute__((format(printf, 3, 4))) void Line(LogLines& log, const char* function,
                                                const char* format, ...) {
  // vsnprintf cuts a longer message to 511 characters; the function name is joined on outside that
  // limit.
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  log.push_back(std::string(function) + "(): " + message);
}

// Short data fills the high bytes and the rest become zero: {0x01, 0x02} with n = 2 gives
// 0x01020000, not 0x0102. Bytes past the fourth are ignored.
int32_t BigEndianValue(const unsigned char* data, int n) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | (i < n ? data[i] : 0u);
  return static_cast<int32_t>(value);
}

// Decode calls this only after row.Accepts(n), and the copies rely on that; only a preset piece is
// measured against memberSize here.
void Store(const ZrFieldInfo& row, unsigned char* member, const unsigned char* data, int n) {
  switch (row.encoding) {
    case ZrEncoding::kValue:
    case ZrEncoding::kShortValue: {
      const int32_t value = BigEndianValue(data, n);
      std::memcpy(member, &value, sizeof value);
      break;
    }
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      *member = data[0] != 0 ? 1 : 0;
      break;
    case ZrEncoding::kTextCleared:
      // Clearing matters when a field repeats: "abcdef" followed by "xy" reads "xy" here, while
      // kText keeps the old tail and reads "xycdef".
      std::memset(member, 0, row.memberSize);
      [[fallthrough]];
    case ZrEncoding::kRaw:
    case ZrEncoding::kText:
    case ZrEncoding::kBytes:
      if (n > 0) std::memcpy(member, data, static_cast<size_t>(n));
      break;
    case ZrEncoding::kPresetPiece: {
      // Each piece is joined to the text already in the member. One that does not fit is dropped
      // whole without an error: with 10 of 12 bytes used, 2 more fit and 3 do not. A full member
      // has no terminator, hence strnlen.
      const size_t used = strnlen(reinterpret_cast<const char*>(member), row.memberSize);
      if (n > 0 && used + static_cast<size_t>(n) <= row.memberSize) {
        std::memcpy(member + used, data, static_cast<size_t>(n));
      }
      break;
    }
    case ZrEncoding::kMapSwitch:
      break;
  }
}

// The field step with its channel cursor, one map lookup per channel field.
class Decoder {
 public:
  explicit Decoder(ZrCommRequest& record) : record_(record), map_(&record.channels) {}

  bool Decode(const ZrFieldInfo& row, const unsigned char* data, int n) {
    if (!row.Accepts(n)) return false;
    if (row.encoding == ZrEncoding::kMapSwitch) {
      // Another value is accepted and changes nothing. The matching one sends all later channel
      // fields to channels2, numbered from 0 again; no value leads back to channels.
      if (BigEndianValue(data, n) == kZrMapSwitchValue) {
        map_ = &record_.channels2;
        key_ = 0;
      }
      return true;
    }
    // operator[] creates the channel at its first field, so a channel exists only once a field of
    // it has arrived. Request fields leave the maps alone.
    unsigned char* member =
        row.scope == ZrFieldScope::kRequest ? row.In(record_) : row.In((*map_)[key_]);
    Store(row, member, data, n);
    if (row.presenceBit >= 0) record_.fieldMask |= 1u << row.presenceBit;
    // The close field is itself stored under the current key, so the step to the next channel must
    // come after Store.
    if (row.id == kZrChannelCloseFieldId) ++key_;
    return true;
  }

 private:
  ZrCommRequest& record_;
  std::map<int32_t, ZrChConf>* map_;
  int32_t key_ = 0;
};

// Fill records both sums and Validate compares them later, so a malformed field anywhere in the
// datagram is reported ahead of a checksum mismatch.
struct Checksum {
  bool seen = false;
  unsigned char received = 0;
  unsigned char computed = 0;
};

int32_t Fill(const unsigned char* data, int length, ZrCommRequest& record, Checksum& checksum,
             LogLines& log) {
  record.Reset();
  Decoder decoder(record);
  int32_t offset = kZrMagicSize;
  while (offset < length) {
    const unsigned id = data[offset];
    const ZrFieldInfo* row = ZrFindField(id);
    const bool recognised = row != nullptr || id == kZrChecksumFieldId;
    const bool hasLengthByte = offset + 1 < length;
    // Unknown ids are skipped by their length byte. One that runs past the end, or has no length
    // byte, simply ends the walk with kOk, unlike a known field that is cut short.
    if (!recognised) {
      if (!hasLengthByte) return kOk;
      offset += 2 + data[offset + 1];
      continue;
    }
    const int n = hasLengthByte ? data[offset + 1] : 0;
    if (!hasLengthByte || n > length - offset - 2) {
      Line(log, "FillStructure", "Field %u at offset %d is cut short by the end of the datagram.",
           id, offset);
      return kErrField;
    }
    const unsigned char* fieldData = data + offset + 2;
    if (id == kZrChecksumFieldId) {
      if (n != 1) {
        Line(log, "FillStructure", "Invalid payload len %d", n);
        return kErrField;
      }
      checksum.received = fieldData[0];
      unsigned char sum = 0;
      // The sum covers the bytes after the magic up to this field's id. If the field repeats, the
      // last one counts, and its sum includes the earlier ones.
      for (int32_t i = kZrMagicSize; i < offset; ++i) sum ^= data[i];
      checksum.computed = sum;
      checksum.seen = true;
    } else if (!decoder.Decode(*row, fieldData, n)) {
      Line(log, "FillStructure", "Invalid payload len %d", n);
      return kErrField;
    }
    offset += 2 + n;
  }
  return kOk;
}

int32_t Validate(const ZrCommRequest& record, const Checksum& checksum, LogLines& log) {
  // A matching checksum is enough by itself; required fields are looked at only when no checksum
  // came. With requiredBits 101 in binary, a fieldMask of 111 passes and 011 fails.
  if (checksum.seen) {
    if (checksum.received == checksum.computed) return kOk;
    Line(log, "ChkPacketValidation", "Invalid checksum: %d %d", checksum.received,
         checksum.computed);
    return kErrChecksum;
  }
  const ZrLayout* layout = ZrFindLayout(record.type);
  if (layout == nullptr || !layout->presenceChecked) return kErrState;
  return (record.fieldMask & layout->requiredBits) == layout->requiredBits ? kOk : kErrField;
}

// The sending side of each encoding, through the builder's primitives.
int32_t AppendPresets(UDPPacket& packet, const char* presets, size_t capacity);

int32_t AppendField(UDPPacket& packet, const ZrFieldInfo& row, const unsigned char* member) {
  switch (row.encoding) {
    case ZrEncoding::kValue:
    case ZrEncoding::kShortValue: {
      int32_t value;
      std::memcpy(&value, member, sizeof value);
      return packet.AppendValField(row.id, static_cast<uint32_t>(value));
    }
    case ZrEncoding::kRaw:
    case ZrEncoding::kBytes:
      return packet.AppendDataField(row.id, member, row.memberSize);
    case ZrEncoding::kFlag:
      return packet.AppendDataField(row.id, member, 1);
    case ZrEncoding::kFlag4: {
      // Store reads only the first byte of a flag, so the value goes there and the other three are
      // padding.
      const unsigned char bytes[4] = {member[0], 0, 0, 0};
      return packet.AppendDataField(row.id, bytes, sizeof bytes);
    }
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared: {
      const size_t n = strnlen(reinterpret_cast<const char*>(member), row.memberSize);
      if (n == 0 && row.omitWhenEmpty) return kOk;
      return packet.AppendDataField(row.id, member, static_cast<int>(n));
    }
    // One preset row sends all the pieces, so a layout list that named two of them would send the
    // text twice.
    case ZrEncoding::kPresetPiece:
      return AppendPresets(packet, reinterpret_cast<const char*>(member), row.memberSize);
    case ZrEncoding::kMapSwitch:
      return packet.AppendValField(row.id, kZrMapSwitchValue);
  }
  return kErrParam;
}

template <typename Record>
int32_t AppendAll(UDPPacket& packet, const uint8_t* ids, int count, const Record& record) {
  for (int i = 0; i < count; ++i) {
    // Every id in a layout or header list needs a catalogue row, since the result is used without
    // a null test.
    const ZrFieldInfo& row = *ZrFindField(ids[i]);
    const int32_t rc = AppendField(packet, row, row.In(record));
    if (rc != kOk) return rc;
  }
  return kOk;
}

int32_t AppendChannels(UDPPacket& packet, const std::map<int32_t, ZrChConf>& channels,
                       int32_t channelCount, const ZrLayout& layout) {
  // Keys above the highest one present send nothing: stopping there only
  // saves the time of a channelCount of two thousand million.
  const int32_t highest = channels.empty() ? -1 : channels.rbegin()->first;
  // With keys 0, 2 and 5, a count of 4 sends 0 and 2, and a huge count is lowered to 6. An empty
  // map gives 0.
  if (highest < channelCount) channelCount = highest + 1;
  for (int32_t key = 0; key < channelCount; ++key) {
    const auto found = channels.find(key);
    if (found == channels.end()) continue;
    const int32_t rc =
        AppendAll(packet, layout.channelBlock, layout.channelBlockCount, found->second);
    if (rc != kOk) return rc;
  }
  return kOk;
}

// Returns the position after the second comma, or nullptr when no whole pair is left: in "1,2,3,4"
// the first call stops at "3" and the next finds none.
const char* PairEnd(const char* begin, const char* end) {
  int commas = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p == ',' && ++commas == 2) return p + 1;
  }
  return nullptr;
}

// The preset packing exactly as the library's own, including its refusal
// of a text whose pairs do not all fit; the line it logs comes from the
// library's AppendPresetFields, which this calls for that case.
int32_t AppendPresets(UDPPacket& packet, const char* presets, size_t capacity) {
  // All four cuts are made before anything is appended, so a text that does not fit is noticed
  // before any piece goes out. Pieces end on whole pairs: with pairs of 100 bytes each takes two,
  // as a third would make 300, over 254.
  const char* cursor = presets;
  const char* const end = presets + strnlen(presets, capacity);
  if (cursor == end) return kOk;
  const char* pieceEnd[4];
  for (auto& limit : pieceEnd) {
    const char* const pieceBegin = cursor;
    for (const char* pair = PairEnd(cursor, end);
         pair != nullptr && static_cast<size_t>(pair - pieceBegin) <= 254;
         pair = PairEnd(cursor, end)) {
      cursor = pair;
    }
    limit = cursor;
  }
  if (PairEnd(cursor, end) != nullptr) return packet.AppendPresetFields(presets, capacity);
  int count = 0;
  const ZrFieldInfo* rows = ZrChannelFields(&count);
  const char* pieceBegin = presets;
  int piece = 0;
  for (int i = 0; i < count && piece < 4; ++i) {
    if (rows[i].encoding != ZrEncoding::kPresetPiece) continue;
    // Later pieces of a short text are sent with length 0, since every cut after the last pair
    // falls at the same place.
    const int32_t rc =
        packet.AppendDataField(rows[i].id, reinterpret_cast<const unsigned char*>(pieceBegin),
                               static_cast<int>(pieceEnd[piece] - pieceBegin));
    if (rc != kOk) return rc;
    pieceBegin = pieceEnd[piece++];
  }
  return kOk;
}

}  // namespace

int32_t TableParse(const unsigned char* data, int length, ZrCommRequest& record, LogLines& log) {
  // This refusal comes before the reset, so the caller's record keeps its contents; every later
  // failure leaves it reset or partly filled.
  if (data == nullptr || length < kZrMagicSize || length > kZrMaxDatagram) return kErrParam;
  record.Reset();
  if (std::memcmp(data, kZrMagic, kZrMagicSize) != 0) {
    Line(log, "ChkMagic", "Receive packet which packet magic doesn't match.");
    Line(log, "UDPUnpacketParse", "Failed to check magic of packet.");
    return kErrType;
  }
  Checksum checksum;
  int32_t rc = Fill(data, length, record, checksum, log);
  if (rc != kOk) {
    Line(log, "UDPUnpacketParse", "Failed to fill ZrCommRequest, (%d).", rc);
    return rc;
  }
  rc = Validate(record, checksum, log);
  if (rc != kOk) {
    Line(log, "UDPUnpacketParse", "Failed to check packet validation, (type=%d)(%d).", record.type,
         rc);
    return rc;
  }
  return kOk;
}

int32_t TableCompose(UDPPacket& packet, const ZrCommRequest& request) {
  packet.Reset();
  int32_t rc = packet.AppendBytes(kZrMagic, kZrMagicSize);
  if (rc != kOk) return rc;
  int headerCount = 0;
  const uint8_t* header = ZrHeaderFields(&headerCount);
  rc = AppendAll(packet, header, headerCount, request);
  if (rc != kOk) return rc;
  // The header is appended before the type is looked up, so an unknown type is refused only after
  // the header fields have been accepted.
  const ZrLayout* layout = ZrFindLayout(request.type);
  if (layout == nullptr) return kErrType;
  rc = AppendAll(packet, layout->body, layout->bodyCount, request);
  if (rc != kOk) return rc;
  if (layout->channelBlock != nullptr) {
    rc = AppendChannels(packet, request.channels, request.channelCount, *layout);
    if (rc != kOk) return rc;
    if (layout->secondMap) {
      // The switch is sent even when channels2 is empty, and channelCount limits each map
      // separately.
      rc = packet.AppendValField(kZrMapSwitchFieldId, kZrMapSwitchValue);
      if (rc != kOk) return rc;
      rc = AppendChannels(packet, request.channels2, request.channelCount, *layout);
      if (rc != kOk) return rc;
    }
  }
  unsigned char checksum = 0;
  // Must run before the checksum field is appended, to cover the same range that Fill sums: bytes
  // 0x12 and 0x34 after the magic give 0x26.
  for (int32_t i = kZrMagicSize; i < packet.Length(); ++i) checksum ^= packet.Data()[i];
  return packet.AppendDataField(kZrChecksumFieldId, &checksum, 1);
}

}  // namespace zroracle
