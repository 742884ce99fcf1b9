// The wait-and-step loop: the hooks asked before each wait, the tick due
// by the monotonic clock, the wait no longer than the work, the tick or the
// end allow.
#include "run_steps.h"

#include <algorithm>
#include <string>

#include "clock.h"
#include "wake_event.h"

namespace zrcomm::discovery {

namespace {

int Shorter(int a, int64_t b) {
  if (b < 0) return a;
  const int bounded = static_cast<int>(std::max<int64_t>(0, b));
  return a < 0 ? bounded : std::min(a, bounded);
}

}  // namespace

ZrStatus CheckRunHooks(const ZrRunHooks& hooks) {
  if (hooks.tick && (hooks.tickMs < kZrMinTickMs || hooks.tickMs > kZrMaxTickMs)) {
    return ZrStatus::Error(ZrErrc::kInvalidArgument,
                           "the tick must be every " + std::to_string(kZrMinTickMs) + " to " +
                               std::to_string(kZrMaxTickMs) + " ms, not " +
                               std::to_string(hooks.tickMs));
  }
  return ZrStatus::Ok();
}

ZrStatus RunSteps(const std::vector<int>& descriptors, const Steps& steps, const ZrRunHooks& hooks,
                  int64_t endMs) {
  if (ZrStatus checked = CheckRunHooks(hooks); !checked) return checked;
  ReadableWaiter waiter(descriptors);
  int64_t nextTickMs = MonotonicMs();
  bool stopped = false;
  bool busy = false;
  while (!steps.done()) {
    if (!stopped && hooks.stop && hooks.stop()) {
      stopped = true;
      steps.cancel();
      continue;  // the work may be done at once; else a step records its end
    }
    if (!stopped && hooks.pause && hooks.pause()) return ZrStatus::Ok();
    if (hooks.tick && !stopped && (busy || MonotonicMs() >= nextTickMs)) {
      busy = hooks.tick();
      nextTickMs = MonotonicMs() + hooks.tickMs;
    }
    int waitMs = steps.timeoutMs();
    if (endMs >= 0) {
      const int64_t left = endMs - MonotonicMs();
      if (left <= 0) return ZrStatus::Ok();
      waitMs = Shorter(waitMs, left);
    }
    if (hooks.tick && !stopped) waitMs = busy ? 0 : Shorter(waitMs, nextTickMs - MonotonicMs());
    waiter.Wait(waitMs);
    // What woke the wait may be the stop itself: then the step records the
    // end and sends nothing further.
    if (!stopped && hooks.stop && hooks.stop()) {
      stopped = true;
      steps.cancel();
    }
    if (ZrStatus stepped = steps.step(); !stepped) return stepped;
  }
  return ZrStatus::Ok();
}

}  // namespace zrcomm::discovery
