/*
 * Registers the options of repeated discovery with their range checks, and offers a second check
 * for the one rule that spans two options. A validator sees a single value, so the caller must run
 * that second check itself once parsing is done.
 */
#include "cli/rounds.h"

#include <zrcomm/rounds.h>

#include <string>

#include "cli/cli.h"

namespace zrtool {

// The defaults shown in the help are read from the options at this moment, so a caller that wants
// others must set them before the call.
void AddRoundOptions(CLI::App& command, RoundOptions& options, const char* missedMeans) {
  command
      .add_option("--interval", options.interval,
                  "Seconds from the start of one round of discovery to the next")
      ->check(kPositiveSeconds)
      ->capture_default_str();
  command
      .add_option("-t,--timeout", options.timeout,
                  "Seconds each round collects replies, at most the interval")
      ->check(kPositiveSeconds)
      ->capture_default_str();
  command
      .add_option("--missed", options.missed,
                  std::string("Rounds without an answer after which a device ") + missedMeans)
      ->type_name("N")
      ->check(CLI::Range(1, kZrMaxGoneAfter))
      ->capture_default_str();
  command.add_option("-p,--port", options.port, "UDP port on which replies are received")
      ->check(InRange(kZrPorts))
      ->capture_default_str();
  command
      .add_option("-i,--interface", options.targets.interfaces,
                  "Broadcast on this interface (a name or one of its addresses); repeatable")
      ->check(kInterfaceName);
  command.add_option("--to", options.targets.to, "Ask the device at this address; repeatable")
      ->check(kIPv4Address);
  command
      .add_option("--broadcast-address", options.targets.broadcastAddresses,
                  "Also send to this directed broadcast address; repeatable")
      ->type_name("ADDR")
      ->check(kIPv4Address);
}

void CheckRoundOptions(const RoundOptions& options) {
  // Equal values pass: with an interval of 5 seconds a timeout of 5 is accepted and 5.5 is
  // refused.
  if (options.timeout > options.interval) {
    throw UsageError("--timeout must not be longer than --interval");
  }
}

}  // namespace zrtool
