/*
 * Turns two signals into a flag that loops can poll. Nothing here clears it, so a stop request
 * stays in force.
 */
#include "cli/signals.h"

#include <csignal>

namespace zrtool {

namespace {

// A handler can write this type without the main flow seeing half a value.
volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
  stopRequested = 1;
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

}  // namespace zrtool
