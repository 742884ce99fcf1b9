#include "records/field_decoder.h"

#include <cstring>

#include "records/field_tables.h"

namespace zrcomm::detail {
namespace {

// The value of up to four bytes, most significant first; bytes that are
// not carried count as zero.
int32_t BigEndianValue(const unsigned char* data, int n) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | (i < n ? data[i] : 0u);
  return static_cast<int32_t>(value);
}

// How a field's data lands in its member, by encoding; the caller has
// checked the length rule. Not for the map switch.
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
      std::memset(member, 0, row.memberSize);
      [[fallthrough]];
    case ZrEncoding::kRaw:
    case ZrEncoding::kText:
    case ZrEncoding::kBytes:
      if (n > 0) std::memcpy(member, data, static_cast<size_t>(n));
      break;
    case ZrEncoding::kPresetPiece: {
      // A piece that would overflow the preset text is dropped whole.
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

}  // namespace

FieldDecoder::FieldDecoder(ZrCommRequest& record) : record_(record), map_(&record.channels) {}

bool FieldDecoder::Decode(const ZrFieldInfo& row, const unsigned char* data, int n) {
  if (!row.Accepts(n)) return false;
  if (row.encoding == ZrEncoding::kMapSwitch) {
    // One way only: nothing makes channels current again.
    if (BigEndianValue(data, n) == kZrMapSwitchValue) {
      map_ = &record_.channels2;
      key_ = 0;
    }
    return true;
  }
  unsigned char* member =
      row.scope == ZrFieldScope::kRequest ? row.In(record_) : row.In((*map_)[key_]);
  Store(row, member, data, n);
  if (row.presenceBit >= 0) record_.fieldMask |= 1u << row.presenceBit;
  if (row.id == kZrChannelCloseFieldId) ++key_;
  return true;
}

}  // namespace zrcomm::detail
