// libzrcomm-discovery. What a blocking run call does besides its work
// (ZrDiscovery::Run, ZrConfiguration::Run, ZrResponder::Run): a stop
// condition, a pause condition and a tick, all called on the caller's
// thread between two steps, so that a program that waits in a run call
// still reacts to a signal flag, serves its own work and shows progress.
#ifndef ZRCOMM_RUN_H
#define ZRCOMM_RUN_H

#include <functional>

// Bounds of ZrRunHooks::tickMs.
inline constexpr int kZrMinTickMs = 1;
inline constexpr int kZrMaxTickMs = 60000;

struct ZrRunHooks {
  // Asked before every wait and after it: once true, the work is cancelled (as by its
  // Cancel: a discovery ends kCancelled with the devices found so far, a
  // configuration sends nothing further) and the run returns after the
  // step that records its end. A signal handler that sets a flag this
  // reads wakes the wait (none of the run's waits restarts).
  std::function<bool()> stop;
  // Asked before every wait: once true, the run returns at once and leaves
  // the work as it is, to be run or stepped again later.
  std::function<bool()> pause;
  // Called at least every tickMs while the run waits, the first time before
  // the first wait. It returns true while the caller has more to do that it
  // does in slices: the run then takes what is waiting without sleeping and
  // calls it again straight after.
  std::function<bool()> tick;
  int tickMs = 100;  // kZrMinTickMs to kZrMaxTickMs milliseconds; used only with a tick
};

#endif  // ZRCOMM_RUN_H
