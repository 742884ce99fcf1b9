// A copy of n bytes whose n is known only at run time but bounded by a
// member's size: texts on their way into and out of records. Left to
// itself the compiler expands such a memcpy as rep movsq, whose start-up
// costs more than a short text's whole copy, and a call of the C library's
// memcpy costs more than a 128-byte text's: this copies up to 128 bytes with
// overlapping moves of 16 bytes or less, and hands longer runs to the C
// library. The same goes for clearing a member.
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

// Copies n bytes, n at most Capacity, the size of the member that is
// copied to or from: only the branches that such an n can take are there.
template <size_t Capacity>
__attribute__((always_inline)) inline void CopyBytes(void* to, const void* from, size_t n) {
  // A size the compiler knows is copied best by the compiler's own memcpy.
  if (__builtin_constant_p(n)) {
    std::memcpy(to, from, n);
    return;
  }
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  // Runs of up to 128 bytes as up to eight 16-byte moves, the last ones
  // overlapping the first; no loop, which the compiler would turn back
  // into a call.
  const auto move16 = [&](size_t at) {
    unsigned char chunk[16];
    std::memcpy(chunk, in + at, 16);
    std::memcpy(out + at, chunk, 16);
  };
  if constexpr (Capacity > 128) {
    if (n > 128) return CopyLong(to, from, n);
  }
  if constexpr (Capacity > 64) {
    if (n > 64) {
      move16(0), move16(16), move16(32), move16(48);
      move16(n - 64), move16(n - 48), move16(n - 32), move16(n - 16);
      return;
    }
  }
  if constexpr (Capacity > 32) {
    if (n > 32) {
      move16(0), move16(16), move16(n - 32), move16(n - 16);
      return;
    }
  }
  if constexpr (Capacity > 16) {
    if (n > 16) {
      move16(0), move16(n - 16);
      return;
    }
  }
  if constexpr (Capacity >= 8) {
    if (n >= 8) {
      uint64_t head, tail;
      std::memcpy(&head, in, 8);
      std::memcpy(&tail, in + n - 8, 8);
      std::memcpy(out, &head, 8);
      std::memcpy(out + n - 8, &tail, 8);
      return;
    }
  }
  if constexpr (Capacity >= 4) {
    if (n >= 4) {
      uint32_t head, tail;
      std::memcpy(&head, in, 4);
      std::memcpy(&tail, in + n - 4, 4);
      std::memcpy(out, &head, 4);
      std::memcpy(out + n - 4, &tail, 4);
      return;
    }
  }
  if (n > 0) {
    out[0] = in[0];
    out[n / 2] = in[n / 2];
    out[n - 1] = in[n - 1];
  }
}

inline constexpr unsigned char kZeroBytes[128] = {};

// Zeroes n bytes, n at most Capacity, as CopyBytes copies them.
template <size_t Capacity>
__attribute__((always_inline)) inline void ClearBytes(void* to, size_t n) {
  if constexpr (Capacity > sizeof kZeroBytes) {
    if (n > sizeof kZeroBytes) return ClearLong(to, n);
    CopyBytes<sizeof kZeroBytes>(to, kZeroBytes, n);
  } else {
    CopyBytes<Capacity>(to, kZeroBytes, n);
  }
}

}  // namespace zrcomm::detail

#endif  // ZRCOMM_SRC_RECORDS_BYTE_COPY_H
