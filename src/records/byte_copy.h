// A copy of n bytes whose n is known only at run time but bounded by a
// member's size: texts on their way into and out of records. Left to
// itself the compiler expands such a memcpy as rep movsq, whose start-up
// costs more than a short text's whole copy; this copies up to 16 bytes
// with two overlapping loads and stores, and hands longer runs to the C
// library's memcpy. The same goes for clearing a member.
#ifndef ZRCOMM_SRC_RECORDS_BYTE_COPY_H
#define ZRCOMM_SRC_RECORDS_BYTE_COPY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zrcomm::detail {

// The C library's memcpy and memset, out of the compiler's sight: it
// expands a memset of a member's 128 bytes as rep stosq, too.
void CopyLong(void* to, const void* from, size_t n);
void ClearLong(void* to, size_t n);

inline void CopyBytes(void* to, const void* from, size_t n) {
  // A size the compiler knows is copied best by the compiler's own memcpy.
  if (__builtin_constant_p(n)) {
    std::memcpy(to, from, n);
    return;
  }
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  if (n > 16) return CopyLong(to, from, n);
  if (n >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + n - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, in, 4);
    std::memcpy(&tail, in + n - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + n - 4, &tail, 4);
  } else if (n > 0) {
    out[0] = in[0];
    out[n / 2] = in[n / 2];
    out[n - 1] = in[n - 1];
  }
}

}  // namespace zrcomm::detail

#endif  // ZRCOMM_SRC_RECORDS_BYTE_COPY_H
