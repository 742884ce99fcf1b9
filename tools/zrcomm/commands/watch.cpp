// zrcomm watch: discover again and again at an interval and report what
// changed: devices that appear, change or are gone, until interrupted.
#include <unistd.h>
#include <zrcomm/discovery.h>
#include <zrcomm/roles.h>

#include <cmath>
#include <iostream>

#include "base/clock.h"
#include "base/event_loop.h"
#include "base/signals.h"
#include "cli/cli.h"
#include "cli/display_options.h"
#include "cli/rounds.h"
#include "display/fit.h"
#include "display/watch_events.h"

namespace zrtool {

namespace {

struct WatchOptions {
  RoundOptions round;
  // 0 means no limit; the loop in RunWatch tests for it before comparing the count.
  int rounds = 0;
  DisplayOptions display;
};

// Each pass runs a fresh ZrDiscovery over the one endpoint, hands its devices to the DeviceWatch
// and closes the round with EndRound. The watch alone carries devices from one round to the next,
// so it is created outside the loop.
int RunWatch(const WatchOptions& options) {
  CheckRoundOptions(options.round);
  const Profile profile = ApplyValueOptions(options.display);
  ZrEndpointOptions bound;
  bound.port = options.round.port;
  ZrEndpoint endpoint;
  if (const ZrStatus opened = endpoint.Open(bound); !opened) throw ToolError(opened.reason);

  // A width of 0 stands for no limit, which is what --wide asks for.
  DeviceWatch watch(std::cout, profile, options.display.json, options.round.missed,
                    options.display.wide ? 0 : OutputColumns(STDOUT_FILENO));
  StopOnSignals();
  for (int round = 0; (options.rounds == 0 || round < options.rounds) && !StopRequested();
       ++round) {
    // Taken before the discovery, so the interval runs from start to start: with 10 s and a
    // discovery of 3 s, the wait below lasts 7 s. A discovery longer than the interval is followed
    // by the next round at once.
    const Clock::time_point next = After(options.round.interval);
    ZrDiscoveryOptions discovery;
    ApplyTargets(options.round.targets, discovery);
    // Rounds to the nearest millisecond, so a product that falls just under a whole number does
    // not lose one.
    discovery.timeoutMs = static_cast<int>(std::lround(options.round.timeout * 1000.0));
    discovery.requestType = kZrInformationType;
    discovery.identityField = kZrIdentityFieldId;
    // Feeds the watch while the round is still running, so a device need not wait for the end of
    // the round to be seen.
    discovery.onDevice = [&watch](const ZrDevice& device) { watch.Seen(device); };
    ZrDiscovery asking(endpoint, std::move(discovery));
    RunDiscovery(asking);
    // A device that answers again within the round is the same device; its
    // latest answer may differ from its first.
    for (const ZrDevice& device : asking.Devices()) watch.Seen(device);
    // A round cut short is not closed, since devices that had no time to answer would count as
    // having missed it.
    if (StopRequested()) break;
    watch.EndRound();
    // The rest of the interval; a signal ends the wait at once.
    while (!StopRequested() && MillisecondsUntil(next) > 0 &&
           (options.rounds == 0 || round + 1 < options.rounds)) {
      // No descriptors are passed, so the wait is for time alone, and the loop measures the
      // remainder again after each return. The last round skips it: with --rounds 3, round 2 fails
      // 2 + 1 < 3 and the command ends without sitting out the interval.
      WaitReadable({}, MillisecondsUntil(next));
    }
  }
  return ExitStatusAfterStop(kExitOk);
}

}  // namespace

void AddWatchCommand(CLI::App& app, Command& selected) {
  static WatchOptions options;
  CLI::App* command = app.add_subcommand(
      "watch", "Discover at an interval and print each device that appears, changes or is gone");
  AddRoundOptions(*command, options.round, "is reported gone");
  command->add_option("--rounds", options.rounds, "Stop after N rounds (0: until interrupted)")
      ->type_name("N")
      ->check(CLI::Range(0, 1 << 24))
      ->capture_default_str();
  command->add_flag(
      "-j,--json", options.display.json,
      "One JSON object per event and line: time (UTC, ISO 8601), event, identity, and "
      "the record, the changes or the last address");
  AddValueOptions(*command, options.display);
  command->add_flag("--wide", options.display.wide,
                    "Each event on one line and every value whole, instead of within the "
                    "terminal's width (80 columns in a pipe)");
  SetFooter(*command,
            "Each round is a discovery as discover makes it. An event is a line: the time, "
            "'appeared' (with the address, interface and the profile's columns), 'changed' "
            "(each member that changed, from and to) or 'gone' (after --missed rounds without "
            "an answer), then the device's identity. Runs until interrupted (exit status 130 on "
            "Ctrl-C) or for --rounds rounds (exit status 0).");
  // Runs after parsing, when the caller invokes selected; options is static so that it still
  // exists then.
  command->callback([&selected] { selected = [] { return RunWatch(options); }; });
}

}  // namespace zrtool
