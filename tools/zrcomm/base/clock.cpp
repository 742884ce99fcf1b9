/*
 * Turns seconds into steady-clock deadlines and those into whole milliseconds, and formats the
 * time of day.
 */
#include "base/clock.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

namespace zrtool {

int MillisecondsUntil(Clock::time_point when) {
  const auto left = when - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounding up keeps a wait from ending just before its deadline: with 0.2 ms left it gives 1,
  // where truncation would give 0.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

Clock::time_point After(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::string TimeOfDay() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<long>(now.tv_usec / 1000));
  return text;
}

}  // namespace zrtool
