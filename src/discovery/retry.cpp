// The retry schedule: pure arithmetic on a seed, so that it can be checked
// as a table without sockets or clocks.
#include "zrcomm/retry.h"

#include <cmath>
#include <string>

#include "range_text.h"
#include "zrcomm/limits.h"

namespace {

// splitmix64: a well-mixed 64-bit value for each (seed, step); the jitter
// needs no more than that, and it is the same on every platform.
uint64_t Mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// A factor in [1 - jitter, 1 + jitter].
double Jitter(uint64_t seed, int step, double jitter) {
  const double unit =
      static_cast<double>(Mix(seed * 0x100000001B3ull + static_cast<uint64_t>(step)) >> 11) /
      static_cast<double>(1ull << 53);
  return 1.0 + jitter * (2.0 * unit - 1.0);
}

}  // namespace

ZrStatus ZrCheckRetryPolicy(const ZrRetryPolicy& policy) {
  const auto bad = [](const std::string& what) {
    return ZrStatus::Error(ZrErrc::kInvalidArgument, what);
  };
  using zrcomm::discovery::RangeText;
  if (!kZrRetries.Holds(policy.retries)) {
    return bad("retries must be " + RangeText(kZrRetries) + ", not " +
               std::to_string(policy.retries));
  }
  if (!kZrRetryFirstMs.Holds(policy.firstMs)) {
    return bad("the first retry interval must be " + RangeText(kZrRetryFirstMs) + " ms, not " +
               std::to_string(policy.firstMs));
  }
  if (!kZrRetryGrowth.Holds(policy.growth)) {
    return bad("the retry growth must be " + RangeText(kZrRetryGrowth) + ", not " +
               std::to_string(policy.growth));
  }
  if (!kZrRetryJitter.Holds(policy.jitter)) {
    return bad("the retry jitter must be " + RangeText(kZrRetryJitter) + ", not " +
               std::to_string(policy.jitter));
  }
  return ZrStatus::Ok();
}

std::vector<int> ZrRetryTimes(const ZrRetryPolicy& policy, int deadlineMs, uint64_t seed) {
  std::vector<int> times;
  if (deadlineMs <= 0 || !ZrCheckRetryPolicy(policy)) return times;
  times.push_back(0);
  double at = 0;
  double interval = policy.firstMs;
  for (int step = 1; step <= policy.retries; ++step) {
    at += interval * Jitter(seed, step, policy.jitter);
    interval *= policy.growth;
    const double rounded = std::floor(at);
    if (rounded >= deadlineMs) break;
    // Jitter never lets a retry come at or before the one it follows.
    const int ms = static_cast<int>(rounded);
    times.push_back(ms > times.back() ? ms : times.back() + 1);
    if (times.back() >= deadlineMs) {
      times.pop_back();
      break;
    }
  }
  return times;
}
