/*
 * Notes the arrival of SIGINT or SIGTERM in one variable that the running work polls.
 */
#include "base/signals.h"

#include <csignal>

#include "base/errors.h"

namespace zrtool {

namespace {

volatile std::sig_atomic_t stopRequested = 0;  // the signal's number, 0 for none

void RequestStop(int signal) {
  // A plain store is all that a handler needs here; a second signal replaces the first one's
  // number.
  stopRequested = signal;
}

}  // namespace

void StopOnSignals() {
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() {
  return stopRequested != 0;
}

int ExitStatusAfterStop(int otherwise) {
  // After SIGTERM, number 15, this gives 143.
  return stopRequested != 0 ? kExitSignalBase + stopRequested : otherwise;
}

}  // namespace zrtool
