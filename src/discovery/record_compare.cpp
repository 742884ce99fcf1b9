// The one rule by which two members are alike.
#include "zrcomm/record_compare.h"

#include <cstring>

bool ZrSameMember(const ZrFieldInfo& row, const unsigned char* a, const unsigned char* b) {
  switch (row.encoding) {
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared:
    case ZrEncoding::kPresetPiece: {
      const size_t n = strnlen(reinterpret_cast<const char*>(a), row.memberSize);
      return n == strnlen(reinterpret_cast<const char*>(b), row.memberSize) &&
             std::memcmp(a, b, n) == 0;
    }
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      return a[0] == b[0];  // the byte that travels
    case ZrEncoding::kMapSwitch:
      return true;  // no member
    default:
      return std::memcmp(a, b, row.memberSize) == 0;
  }
}

std::vector<const ZrFieldInfo*> ZrDifferingMembers(const ZrCommRequest& a, const ZrCommRequest& b,
                                                   const uint8_t* ids, int count) {
  std::vector<const ZrFieldInfo*> differing;
  const auto compare = [&](const ZrFieldInfo* row) {
    if (row == nullptr || row->scope != ZrFieldScope::kRequest) return;
    const unsigned char* left = row->In(a);
    const unsigned char* right = row->In(b);
    if (left == nullptr || right == nullptr) return;
    if (!ZrSameMember(*row, left, right)) differing.push_back(row);
  };
  if (ids == nullptr) {
    int rows = 0;
    const ZrFieldInfo* all = ZrRequestFields(&rows);
    for (int i = 0; i < rows; ++i) compare(&all[i]);
  } else {
    for (int i = 0; i < count; ++i) compare(ZrFindField(ids[i]));
  }
  return differing;
}
