// Seconds as the tool takes them for a deadline, a round or an interval:
// more than 0, and at most the longest deadline that a discovery allows
// (kZrDiscoveryTimeoutMs), an hour.
#ifndef ZRCOMM_TOOLS_ZRCOMM_BASE_SECONDS_H
#define ZRCOMM_TOOLS_ZRCOMM_BASE_SECONDS_H

#include <zrcomm/limits.h>

#include <string>

namespace zrtool {

inline constexpr int kMostWholeSeconds = kZrDiscoveryTimeoutMs.most / 1000;

constexpr bool SecondsInRange(double seconds) {
  return seconds > 0 && seconds <= kMostWholeSeconds;
}

// "3600", for messages and help.
inline std::string MostSecondsText() {
  return std::to_string(kMostWholeSeconds);
}

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_BASE_SECONDS_H
