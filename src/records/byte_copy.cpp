#include "records/byte_copy.h"

namespace zrcomm::detail {

// In a file of its own, so that no caller sees the size's bound.
void CopyLong(void* to, const void* from, size_t n) {
  std::memcpy(to, from, n);
}

void ClearLong(void* to, size_t n) {
  std::memset(to, 0, n);
}

}  // namespace zrcomm::detail
