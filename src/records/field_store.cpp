// The receiving side of each encoding: how a field's data lands in its member.
#include <cstring>

#include "records/field_tables.h"

namespace zrcomm::detail {

int32_t BigEndianValue(const unsigned char* data, int n) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | (i < n ? data[i] : 0u);
  return static_cast<int32_t>(value);
}

void StoreField(const ZrFieldInfo& row, unsigned char* member, const unsigned char* data, int n) {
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

}  // namespace zrcomm::detail
