#include "base/event_loop.h"

#include <poll.h>

#include "base/clock.h"
#include "base/errors.h"
#include "base/signals.h"

namespace zrtool {

void WaitReadable(const std::vector<int>& descriptors, int timeoutMs) {
  std::vector<pollfd> watched;
  watched.reserve(descriptors.size());
  for (int fd : descriptors) watched.push_back(pollfd{fd, POLLIN, 0});
  // EINTR is the point: the caller looks at the stop request next.
  poll(watched.data(), watched.size(), timeoutMs);
}

int ShorterWait(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return a < b ? a : b;
}

void RunDiscovery(ZrDiscovery& discovery, int tickMs, const std::function<void()>& onTick,
                  const std::function<bool()>& pending) {
  StopOnSignals();
  if (const ZrStatus started = discovery.Start(); !started) throw ToolError(started.reason);
  Clock::time_point nextTick = Clock::now();
  while (!discovery.Done()) {
    if (StopRequested()) discovery.Cancel();
    int wait = discovery.TimeoutMs();
    if (tickMs > 0 && onTick) {
      const bool busy = pending && pending();
      if (busy || Clock::now() >= nextTick) {
        onTick();
        nextTick = Clock::now() + std::chrono::milliseconds(tickMs);
      }
      wait = pending && pending() ? 0 : ShorterWait(wait, MillisecondsUntil(nextTick));
    }
    WaitReadable(discovery.Descriptors(), wait);
    if (const ZrStatus stepped = discovery.Step(); !stepped) throw ToolError(stepped.reason);
  }
}

void RunConfiguration(ZrConfiguration& configuration) {
  StopOnSignals();
  if (StopRequested()) configuration.Cancel();
  (void)configuration.Start();  // a failure is the result's outcome
  while (!configuration.Done()) {
    if (StopRequested()) configuration.Cancel();
    WaitReadable(configuration.Descriptors(), configuration.TimeoutMs());
    if (StopRequested()) configuration.Cancel();
    (void)configuration.Step();
  }
}

}  // namespace zrtool
