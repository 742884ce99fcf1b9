// Milliseconds on the monotonic clock, which no change of the wall clock moves.
#ifndef ZRCOMM_SRC_DISCOVERY_CLOCK_H
#define ZRCOMM_SRC_DISCOVERY_CLOCK_H

#include <chrono>
#include <cstdint>

namespace zrcomm::discovery {

inline int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A seed for jitter and delays when the caller gave none.
inline uint64_t FreshSeed() {
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) | 1u;
}

}  // namespace zrcomm::discovery

#endif  // ZRCOMM_SRC_DISCOVERY_CLOCK_H
