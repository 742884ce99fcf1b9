// The one rule by which two members are alike.
#include "zrcomm/record_compare.h"

#include <cstring>

#include "zrcomm/member_forms.h"
#include "zrcomm/shown_text.h"

// Both pointers must lead to row.memberSize readable bytes.
bool ZrSameMember(const ZrFieldInfo& row, const unsigned char* a, const unsigned char* b) {
  if (row.encoding == ZrEncoding::kMapSwitch) return true;  // no member
  if (ZrIsTextEncoding(row.encoding)) {
    // Lengths are compared first, so memcmp reads only bytes that both texts have, and whatever
    // lies past the end of a text makes no difference.
    const size_t n = ZrTextLength(a, row.memberSize);
    return n == ZrTextLength(b, row.memberSize) && std::memcmp(a, b, n) == 0;
  }
  if (ZrIsFlagEncoding(row.encoding)) return a[0] == b[0];  // the byte that travels
  return std::memcmp(a, b, row.memberSize) == 0;
}

// Without ids the whole request table is compared and count is ignored; with ids the result
// follows their order, and a differing member listed twice appears twice.
std::vector<const ZrFieldInfo*> ZrDifferingMembers(const ZrCommRequest& a, const ZrCommRequest& b,
                                                   const uint8_t* ids, int count) {
  std::vector<const ZrFieldInfo*> differing;
  const auto compare = [&](const ZrFieldInfo* row) {
    if (row == nullptr || row->scope != ZrFieldScope::kRequest) return;
    const unsigned char* left = row->In(a);
    const unsigned char* right = row->In(b);
    // A member that cannot be reached on either side is left out, not reported as differing.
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
