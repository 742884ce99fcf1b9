// The tool's runs of the discovery layer's work: each stops on SIGINT or
// SIGTERM (the run's wait ends at the signal), and a sleep that a signal
// ends too.
#ifndef ZRCOMM_TOOLS_ZRCOMM_BASE_EVENT_LOOP_H
#define ZRCOMM_TOOLS_ZRCOMM_BASE_EVENT_LOOP_H

#include <zrcomm/configure.h>
#include <zrcomm/discovery.h>
#include <zrcomm/run.h>

#include <vector>

namespace zrtool {

// Waits until one of the descriptors is readable, timeoutMs passed
// (negative: without limit) or a signal arrived.
void WaitReadable(const std::vector<int>& descriptors, int timeoutMs);

// Runs the discovery (starting it when not started) until it is done, with
// the caller's tick; SIGINT or SIGTERM cancels it (the devices found so far
// stay). A failure of Start or Step is thrown as ToolError with its reason.
void RunDiscovery(ZrDiscovery& discovery, ZrRunHooks hooks = {});

// Runs the configuration until it is done; SIGINT or SIGTERM cancels it,
// so that no further attempt is sent. Its outcome is in its Result,
// whatever it came to.
void RunConfiguration(ZrConfiguration& configuration);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_BASE_EVENT_LOOP_H
