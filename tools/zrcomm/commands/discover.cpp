// zrcomm discover: ask every device for its information and list each
// device once, as it answers, with ZrDiscovery; a summary at the end.
#include <unistd.h>
#include <zrcomm/conflicts.h>
#include <zrcomm/discovery.h>
#include <zrcomm/roles.h>

#include <cmath>
#include <deque>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "base/clock.h"
#include "base/event_loop.h"
#include "base/signals.h"
#include "base/targets.h"
#include "capture/packet_log.h"
#include "cli/cli.h"
#include "cli/display_options.h"
#include "cli/help_facts.h"
#include "cli/pcap_option.h"
#include "display/arrival_text.h"
#include "display/device_rows.h"
#include "display/fit.h"
#include "display/run_summary.h"

namespace zrtool {

namespace {

struct DiscoverOptions {
  int port = kZrHostPort;
  double timeout = 3.0;
  int retries = 2;
  Targets targets;
  DisplayOptions display;
  int expect = -1;
  int maxDevices = ZrDiscoveryOptions{}.maxDevices;
  int receiveBuffer = 4 << 20;
  std::string pcap;
};

// The rows of the devices that answered since the last tick wait for the
// next one: a short tick keeps the last row close behind the last answer
// (a wait that ends early costs nothing while answers keep coming).
constexpr int kTickMilliseconds = 2;
constexpr int kProgressMilliseconds = 100;
// When the request goes out by more than one way, a device's row waits
// this long after its first answer, so that the same answer arriving on
// another link (the broadcast goes out of each) is in it; the row still
// comes as the device answers, not at the deadline. Asked by one way, a
// device answers by that one, and its row comes at once.
constexpr int kSettleMilliseconds = 100;
// Rows are made in slices of at most this long, the datagrams waiting
// taken between two: thousands of rows made at once would leave the
// answers meanwhile to the socket's receive buffer, and overflow it.
constexpr auto kRowSlice = std::chrono::microseconds(500);

bool ShowsProgress() {
  return isatty(STDERR_FILENO) != 0;
}

void Note(const std::string& text) {
  std::cerr << (ShowsProgress() ? "\r\033[K" : "") << "zrcomm discover: " << text << "\n";
}

ZrDiscoveryOptions DiscoveryOptions(const DiscoverOptions& options, IgnoredTally& ignored,
                                    std::map<std::string, int64_t>& sendFailures) {
  ZrDiscoveryOptions discovery;
  ApplyTargets(options.targets, discovery);
  discovery.timeoutMs = static_cast<int>(std::lround(options.timeout * 1000.0));
  discovery.retry.retries = options.retries;
  discovery.expect = options.expect;
  discovery.maxDevices = options.maxDevices;
  discovery.requestType = kZrInformationType;
  discovery.identityField = kZrIdentityFieldId;
  // The first few each get a line; the summary counts them all, so that a
  // flood of bad replies does not bury the rows.
  discovery.onIgnored = [&ignored](const ZrArrival& arrival, const std::string& why) {
    if (!ignored.Count(arrival, why)) return;
    Note((arrival.outcome == ZrOutcome::kRefused ? "refused a datagram from "
                                                 : "ignored a datagram from ") +
         SenderText(arrival) + ": " + why);
  };
  discovery.onSendFailed = [&sendFailures](const ZrStatus& failure) {
    if (sendFailures[failure.reason]++ == 0) Note(failure.reason);
  };
  return discovery;
}

int RunDiscover(const DiscoverOptions& options) {
  const Profile profile = ApplyValueOptions(options.display);
  IgnoredTally ignored;
  std::map<std::string, int64_t> sendFailures;
  ZrDiscoveryOptions chosen = DiscoveryOptions(options, ignored, sendFailures);
  std::vector<DeviceColumn> columns =
      ChooseColumns(profile, options.display.columns, options.display.wide);
  // Made once the discovery has started: the interface column fits the
  // interfaces it broadcasts on.
  std::optional<DeviceRows> rows;

  ZrEndpointOptions bound;
  bound.port = options.port;
  bound.receiveBufferBytes = options.receiveBuffer;
  ZrEndpoint endpoint;
  if (const ZrStatus opened = endpoint.Open(bound); !opened) throw ToolError(opened.reason);
  PacketLog packets;
  packets.Open(options.pcap);
  packets.Watch(endpoint);

  const bool progress = ShowsProgress();
  std::deque<std::pair<Clock::time_point, const ZrDevice*>> settling;
  const ZrDiscovery* running = nullptr;
  chosen.onDevice = [&settling, &running](const ZrDevice& device) {
    const bool severalWays = running != nullptr && running->WaysOut() > 1;
    settling.emplace_back(
        Clock::now() + std::chrono::milliseconds(severalWays ? kSettleMilliseconds : 0), &device);
  };
  // Each row is marked with the conflicts known when it is printed; the
  // summary counts them over every device.
  ZrConflictIndex conflicts;
  const auto rowsDue = [&settling] {
    return !settling.empty() && settling.front().first <= Clock::now();
  };
  const auto printSettled = [&settling, &rows, &conflicts, progress](bool all) {
    const Clock::time_point sliceEnd = Clock::now() + kRowSlice;
    bool cleared = false;
    while (!settling.empty()) {
      const Clock::time_point now = Clock::now();
      if (!all && (settling.front().first > now || now >= sliceEnd)) break;
      if (progress && !cleared) std::cerr << "\r\033[K" << std::flush;
      cleared = true;
      const ZrDevice& device = *settling.front().second;
      conflicts.Add(device);
      const ZrConflicts found = conflicts.Of(device);
      rows->Add(device, &found);
      settling.pop_front();
    }
    rows->Flush();
  };
  RunSummary summary;
  summary.command = "zrcomm discover";
  summary.expected = options.expect;
  summary.targets = chosen.unicast.size();
  const bool broadcast = chosen.broadcast;

  ZrDiscovery discovery(endpoint, std::move(chosen));
  running = &discovery;
  StopOnSignals();
  if (const ZrStatus started = discovery.Start(); !started) throw ToolError(started.reason);
  TableFit fit;
  fit.columns = OutputColumns(STDOUT_FILENO);
  fit.interfaceWidth = InterfaceColumnWidth(discovery);
  fit.whole = options.display.wide;
  rows.emplace(std::cout, profile, std::move(columns), FormatOf(options.display),
               !options.display.noHeader, fit);
  const Clock::time_point started = Clock::now();
  const Clock::time_point deadline = After(options.timeout);
  Clock::time_point nextProgress = Clock::now();
  ZrRunHooks hooks;
  hooks.tickMs = kTickMilliseconds;
  // Rows still due after a slice: the next slice comes after the next step.
  hooks.tick = [&] {
    printSettled(false);
    if (progress && Clock::now() >= nextProgress) {
      nextProgress = Clock::now() + std::chrono::milliseconds(kProgressMilliseconds);
      const size_t found = discovery.Devices().size();
      std::ostringstream line;
      line << "\r\033[K" << found << (found == 1 ? " device" : " devices") << " found, "
           << std::fixed << std::setprecision(1) << MillisecondsUntil(deadline) / 1000.0
           << " s left";
      std::cerr << line.str() << std::flush;
    }
    return rowsDue();
  };
  RunDiscovery(discovery, hooks);
  printSettled(true);
  if (progress) std::cerr << "\r\033[K" << std::flush;
  std::cout.flush();

  const std::deque<ZrDevice>& devices = discovery.Devices();
  summary.devices = devices.size();
  summary.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  summary.end = discovery.End();
  summary.asked = AskedTargets(discovery, broadcast);
  summary.targetsAnswered = TargetsAnswered(discovery);
  for (const ZrDevice& device : devices) {
    summary.addressDiffers += ConfiguredAddressDiffers(device) ? 1 : 0;
    summary.reachedMoreWays += device.reaches.size() > 1 ? 1 : 0;
    conflicts.Add(device);
  }
  for (const ZrDevice& device : devices) summary.conflicts.Count(device, conflicts.Of(device));
  summary.sendFailures = sendFailures;
  PrintSummary(std::cerr, summary, ignored);
  if (endpoint.Dropped() > 0) {
    Note(std::to_string(endpoint.Dropped()) +
         " datagrams at the shared reply port were dropped for this program while it fell "
         "behind: give it more room with --receive-buffer");
  }

  if (StopRequested()) return ExitStatusAfterStop(kExitFailure);
  if (options.expect >= 0 && devices.size() < static_cast<size_t>(options.expect)) {
    Note(std::to_string(devices.size()) + " of the " + std::to_string(options.expect) +
         " devices expected answered");
    return kExitFailure;
  }
  if (summary.targetsAnswered < summary.targets) {
    Note(std::to_string(summary.targets - summary.targetsAnswered) + " of the " +
         std::to_string(summary.targets) + " addresses asked with --to did not answer");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

void AddDiscoverCommand(CLI::App& app, Command& selected) {
  static DiscoverOptions options;
  CLI::App* command =
      app.add_subcommand("discover", "Broadcast an information request (" + InformationTypeText() +
                                         ") and list every device that answers");
  command
      ->add_option("-p,--port", options.port,
                   "UDP port on which replies are received; a firewall must let it in")
      ->check(InRange(kZrPorts))
      ->capture_default_str();
  command
      ->add_option("-t,--timeout", options.timeout,
                   "Seconds to collect replies, more than 0; a hard deadline")
      ->check(kPositiveSeconds)
      ->capture_default_str();
  command
      ->add_option("-r,--retries", options.retries,
                   "Times the request is sent again, at growing jittered intervals, "
                   "within the timeout")
      ->check(InRange(kZrRetries))
      ->capture_default_str();
  command
      ->add_option("-i,--interface", options.targets.interfaces,
                   "Broadcast on this interface (a name or one of its addresses); repeatable. "
                   "Default: every IPv4 interface that is up and can broadcast, unless --to or "
                   "--broadcast-address is given")
      ->check(kInterfaceName);
  command
      ->add_option("--to", options.targets.to,
                   "Also ask the device at this IPv4 address (unicast); repeatable. Without "
                   "--interface, nothing is broadcast, and discovery ends once every address "
                   "asked has answered")
      ->check(kIPv4Address);
  command
      ->add_option("--broadcast-address", options.targets.broadcastAddresses,
                   "Also send to this directed broadcast address, such as 198.18.255.255, from "
                   "the address of its subnet; repeatable")
      ->type_name("ADDR")
      ->check(kIPv4Address);
  AddDeviceListOptions(*command, options.display);
  command
      ->add_option("-e,--expect", options.expect,
                   "Stop as soon as N devices answered; exit with status 1 when fewer did")
      ->type_name("N")
      ->check(CLI::Range(0, 1 << 24));
  command
      ->add_option("--max-devices", options.maxDevices,
                   "Keep at most N devices; answers from further identities are counted in the "
                   "summary, not kept (a bound on what a flood of identities can cost)")
      ->type_name("N")
      ->check(CLI::Range(1, 1 << 24))
      ->capture_default_str();
  command
      ->add_option("--receive-buffer", options.receiveBuffer,
                   "Bytes of socket receive buffer to ask for, so that a burst of replies "
                   "is not dropped")
      ->check(CLI::Range(4096, 1 << 30))
      ->capture_default_str();
  AddPcapOption(*command, options.pcap);
  SetFooter(
      *command,
      "The request goes to UDP port " + std::to_string(kZrDevicePort) +
          ": by default to 255.255.255.255 out of every IPv4 "
          "interface that is up and can broadcast, from that interface's address; --to and "
          "--broadcast-address add unicast and directed-broadcast targets. Devices reply to "
          "the receiving port (--port, default " +
          std::to_string(kZrHostPort) +
          "), which a firewall must let in. Each "
          "device is listed once, by its identity (" +
          FieldName(kZrIdentityFieldId) +
          "), with every address it answered "
          "from; each row is printed as the device first answers. The table shows the "
          "address (marked * when the device's configured address, " +
          FieldName(kZrAddressFieldId) +
          ", differs, and ! when "
          "another device has the same address or the address is outside the subnet of the "
          "link it answered on), the interface the reply came in on and the profile's columns; "
          "addresses and netmasks read as "
          "dotted quads, identities as colon-separated hex (--hex for raw hex). At the end a "
          "summary goes to standard error: devices found, what was asked, the time taken and "
          "the replies refused or ignored. While it waits, and standard error is a terminal, "
          "a live count of devices and the time left is shown. Exit status 0 whatever was "
          "found; 1 with --expect N when fewer than N devices answered, or when an address "
          "asked with --to did not answer; 130 on Ctrl-C, after the rows and the summary.");
  command->callback([&selected] { selected = [] { return RunDiscover(options); }; });
}

}  // namespace zrtool
