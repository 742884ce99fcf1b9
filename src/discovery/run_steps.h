// The one wait-and-step loop behind every run call of the layer.
#ifndef ZRCOMM_SRC_DISCOVERY_RUN_STEPS_H
#define ZRCOMM_SRC_DISCOVERY_RUN_STEPS_H

#include <cstdint>
#include <functional>
#include <vector>

#include "zrcomm/run.h"
#include "zrcomm/status.h"

namespace zrcomm::discovery {

// What a run call steps: whether it is done, how long it may sleep (-1:
// without limit), one step, and how to cancel it.
struct Steps {
  std::function<bool()> done;
  std::function<int()> timeoutMs;
  std::function<ZrStatus()> step;
  std::function<void()> cancel;
};

// An error naming the hook out of its range, or Ok.
ZrStatus CheckRunHooks(const ZrRunHooks& hooks);

// Waits on the descriptors and steps until done, or until the hooks stop
// or pause it, or until endMs (monotonic; -1: no end) passed. A failed
// step is returned; so are hooks out of their ranges (CheckRunHooks),
// before anything.
ZrStatus RunSteps(const std::vector<int>& descriptors, const Steps& steps, const ZrRunHooks& hooks,
                  int64_t endMs = -1);

}  // namespace zrcomm::discovery

#endif  // ZRCOMM_SRC_DISCOVERY_RUN_STEPS_H
