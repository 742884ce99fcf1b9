#include "base/event_loop.h"

#include <poll.h>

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

void RunDiscovery(ZrDiscovery& discovery, ZrRunHooks hooks) {
  StopOnSignals();
  hooks.stop = [] { return StopRequested(); };
  if (const ZrStatus ran = discovery.Run(hooks); !ran) throw ToolError(ran.reason);
}

void RunConfiguration(ZrConfiguration& configuration) {
  StopOnSignals();
  if (StopRequested()) configuration.Cancel();
  ZrRunHooks hooks;
  hooks.stop = [] { return StopRequested(); };
  (void)configuration.Run(hooks);  // a failure is the result's outcome
}

}  // namespace zrtool
