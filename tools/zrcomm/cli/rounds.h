// What watch and ui share: discovery in rounds at an interval, and where
// each round asks.
#ifndef ZRCOMM_TOOLS_ZRCOMM_CLI_ROUNDS_H
#define ZRCOMM_TOOLS_ZRCOMM_CLI_ROUNDS_H

#include <zrcomm/endpoint.h>
#include <CLI/CLI.hpp>

#include "base/targets.h"

namespace zrtool {

struct RoundOptions {
  int port = kZrHostPort;
  double interval = 5.0;  // seconds from the start of one round to the next
  double timeout = 2.0;   // seconds each round collects replies
  int missed = 3;         // rounds without an answer before a device counts as gone
  Targets targets;
};

// Adds --interval, -t/--timeout, --missed (whose help ends with `missedMeans`),
// -p/--port, -i/--interface, --to and --broadcast-address, with the
// defaults that `options` holds.
void AddRoundOptions(CLI::App& command, RoundOptions& options, const char* missedMeans);

// Throws UsageError when a round would last longer than its interval.
void CheckRoundOptions(const RoundOptions& options);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CLI_ROUNDS_H
