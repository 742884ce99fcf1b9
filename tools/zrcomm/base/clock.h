// Deadlines on the monotonic clock.
#ifndef ZRCOMM_TOOLS_ZRCOMM_BASE_CLOCK_H
#define ZRCOMM_TOOLS_ZRCOMM_BASE_CLOCK_H

#include <chrono>
#include <string>

namespace zrtool {

using Clock = std::chrono::steady_clock;

// Milliseconds from now until `when`, rounded up, and 0 once it has passed.
int MillisecondsUntil(Clock::time_point when);

Clock::time_point After(double seconds);

// Local wall-clock time as HH:MM:SS.mmm, for log lines.
std::string TimeOfDay();

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_BASE_CLOCK_H
