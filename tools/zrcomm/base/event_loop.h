// The wait of an event loop: the discovery layer's objects say which
// descriptors to watch and how long they may sleep; the tool waits on them
// itself so that a signal (SIGINT, SIGTERM) ends the wait and stops them.
#ifndef ZRCOMM_TOOLS_ZRCOMM_BASE_EVENT_LOOP_H
#define ZRCOMM_TOOLS_ZRCOMM_BASE_EVENT_LOOP_H

#include <zrcomm/configure.h>
#include <zrcomm/discovery.h>

#include <functional>
#include <vector>

namespace zrtool {

// Waits until one of the descriptors is readable, timeoutMs passed
// (negative: without limit) or a signal arrived.
void WaitReadable(const std::vector<int>& descriptors, int timeoutMs);

// The shorter of two waits, where a negative one is no limit.
int ShorterWait(int a, int b);

// Starts the discovery and steps it until it is done; SIGINT or SIGTERM
// cancels it (the devices found so far stay). With tickMs > 0, onTick is
// called at least that often while it runs, and between every two steps
// while `pending` says the caller has work left (which it does in slices,
// so that the datagrams waiting are taken in between). A failure of Start
// or Step is thrown as ToolError with its reason.
void RunDiscovery(ZrDiscovery& discovery, int tickMs = 0,
                  const std::function<void()>& onTick = nullptr,
                  const std::function<bool()>& pending = nullptr);

// Starts the configuration and steps it until it is done; SIGINT or
// SIGTERM cancels it, so that no further attempt is sent. Its outcome is in
// its Result, whatever it came to.
void RunConfiguration(ZrConfiguration& configuration);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_BASE_EVENT_LOOP_H
