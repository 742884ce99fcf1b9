// Lookups over the field tables.
#include <array>
#include <cstdlib>

#include "records/field_tables.h"

namespace zrcomm::detail {
namespace {

using FieldIndex = std::array<const ZrFieldInfo*, 256>;

FieldIndex BuildIndex() {
  FieldIndex index{};
  for (int i = 0; i < kRequestFieldCount; ++i) index[kRequestFields[i].id] = &kRequestFields[i];
  for (int i = 0; i < kChannelFieldCount; ++i) index[kChannelFields[i].id] = &kChannelFields[i];
  return index;
}

// Built when the library loads: the tables it reads are constant-initialized,
// so they are complete before any dynamic initialization runs.
const FieldIndex kIndex = BuildIndex();

const FieldIndex& Index() {
  return kIndex;
}

}  // namespace

const ZrFieldInfo& FieldRow(unsigned id) {
  const ZrFieldInfo* row = id < 256 ? Index()[id] : nullptr;
  // The bodies send only catalogued ids; a missing row is a defect of the
  // tables themselves, not of any input.
  if (row == nullptr) std::abort();
  return *row;
}

}  // namespace zrcomm::detail

using zrcomm::detail::kChannelFieldCount;
using zrcomm::detail::kChannelFields;
using zrcomm::detail::kRequestFieldCount;
using zrcomm::detail::kRequestFields;

const ZrFieldInfo* ZrFindField(unsigned id) {
  return id < 256 ? zrcomm::detail::Index()[id] : nullptr;
}

const ZrFieldInfo* ZrRequestFields(int* count) {
  if (count != nullptr) *count = kRequestFieldCount;
  return kRequestFields;
}

const ZrFieldInfo* ZrChannelFields(int* count) {
  if (count != nullptr) *count = kChannelFieldCount;
  return kChannelFields;
}

const char* ZrEncodingName(ZrEncoding encoding) {
  switch (encoding) {
    case ZrEncoding::kValue:
      return "value";
    case ZrEncoding::kShortValue:
      return "short value";
    case ZrEncoding::kRaw:
      return "raw";
    case ZrEncoding::kFlag:
      return "flag";
    case ZrEncoding::kFlag4:
      return "flag, 4 bytes";
    case ZrEncoding::kText:
      return "text";
    case ZrEncoding::kTextCleared:
      return "text, cleared first";
    case ZrEncoding::kBytes:
      return "bytes";
    case ZrEncoding::kPresetPiece:
      return "preset piece";
    case ZrEncoding::kMapSwitch:
      return "map switch";
  }
  return "unknown";
}
