// zrcomm simulate: devices that answer information requests and apply
// network settings, each from an address of its own, behind one ZrResponder.
#include <zrcomm/interfaces.h>
#include <zrcomm/responder.h>

#include <iostream>
#include <random>

#include "base/clock.h"
#include "base/signals.h"
#include "cli/cli.h"
#include "cli/help_facts.h"
#include "simulator/device_room.h"

namespace zrtool {

namespace {

// Filled in by the parser and used by RunSimulate, which also writes to it: a seed of 0 is
// replaced there. A duration of 0 sets no time limit.
struct SimulateOptions {
  int devices = 1;
  std::string base = "127.0.1.1";
  int replyPort = kZrHostPort;
  int spread = 100;
  double duration = 0;
  unsigned seed = 0;
  bool json = false;
  std::vector<std::string> frozen;
};

// 1 << 20 is 1,048,576 bytes, given to the responder as the receive buffer size of the one socket
// that the simulated devices share.
constexpr int kReceiveBufferBytes = 1 << 20;
// How often the replies that could not be sent are told, and how soon
// after --duration the devices stop.
constexpr int kReportMilliseconds = 100;

// Reports the replies that could not be sent since the last report.
void ReportFailedReplies(const ZrResponder& responder, int64_t& reported) {
  // The caller keeps the total already told and passes it by reference. With 5 told and 8 failed,
  // the message speaks of 3 replies and the total moves to 8; with no new failure nothing is
  // logged. The reason given is that of the latest failure.
  if (responder.RepliesFailed() == reported) return;
  SimulatorLog(std::to_string(responder.RepliesFailed() - reported) +
               " replies could not be sent: " + responder.LastSendFailure().reason);
  reported = responder.RepliesFailed();
}

// Takes the options by non-const reference because the seed may be filled in. The room is set up
// in full before the port is opened, and the device list goes out before the first request is
// handled.
int RunSimulate(SimulateOptions& options) {
  StopOnSignals();
  // A seed given by the user is left as it is, so that a run can ask for the same reply delays
  // again; 0 asks for a new one.
  if (options.seed == 0) options.seed = std::random_device{}();
  in_addr base{};
  if (const ZrStatus parsed = ZrParseAddress(options.base, &base); !parsed) {
    throw ToolError(parsed.reason);
  }
  DeviceRoom room(base, options.devices);
  // Applied after the room has been built, since Freeze acts on it, and before the replies are
  // prepared. An address that does not parse ends the command before the port is opened.
  for (const std::string& text : options.frozen) {
    in_addr address{};
    if (const ZrStatus parsed = ZrParseAddress(text, &address); !parsed) {
      throw ToolError(parsed.reason);
    }
    room.Freeze(address);
  }

  ZrResponderOptions responding;
  responding.replyPort = options.replyPort;
  responding.spreadMs = options.spread;
  responding.seed = options.seed;
  responding.receiveBufferBytes = kReceiveBufferBytes;
  // The handler keeps a reference to the room, so the room has to outlive the responder. Declaring
  // it first ensures this, as locals are destroyed in reverse order.
  ZrResponder responder([&room](const ZrArrival& request,
                                ZrResponder::Replies& replies) { room.Handle(request, replies); },
                        responding);
  // Opened before anything is printed, so that a port that cannot be bound gives an error and no
  // list of devices that do not answer.
  if (const ZrStatus opened = responder.Open(); !opened) throw ToolError(opened.reason);

  room.Print(std::cout, options.json);
  // Called once the frozen devices are marked and before Run starts handling requests; keep it
  // between the two.
  room.PrepareReplies();
  // The test scripts wait for this line: the port is bound and the list out.
  SimulatorLog(std::to_string(room.Count()) + " devices from " + options.base +
               " answer on UDP port " + std::to_string(kZrDevicePort) + ", replying to port " +
               std::to_string(options.replyPort) + " within " + std::to_string(options.spread) +
               " ms");

  // Fixed once, after the setup, so the time spent building the room does not count. The stop test
  // looks at it only when a duration was given.
  const Clock::time_point end = After(options.duration);
  int64_t failuresReported = 0;
  ZrRunHooks hooks;
  // The duration is kept here, in seconds as long as the option allows.
  hooks.stop = [&options, end] {
    return StopRequested() || (options.duration > 0 && Clock::now() >= end);
  };
  hooks.tickMs = kReportMilliseconds;
  // Gathers the failures of one interval into a single message, instead of logging a line for each
  // reply that could not be sent.
  hooks.tick = [&responder, &failuresReported] {
    ReportFailedReplies(responder, failuresReported);
    return false;
  };
  // The responder gets no time limit of its own, so the end of the run is left to the stop hook,
  // which looks at signals and the duration together.
  if (const ZrStatus ran = responder.Run(-1, hooks); !ran) throw ToolError(ran.reason);
  // Run can end between two ticks; this last call tells the failures counted since the latest
  // report.
  ReportFailedReplies(responder, failuresReported);
  SimulatorLog("stopped after " + std::to_string(room.RequestsAccepted()) + " requests and " +
               std::to_string(responder.RepliesSent()) + " replies");
  return kExitOk;
}

}  // namespace

void AddSimulateCommand(CLI::App& app, Command& selected) {
  // Static and not const: the parser writes to it, RunSimulate may replace the seed, and both
  // happen after this function has returned.
  static SimulateOptions options;
  CLI::App* command = app.add_subcommand(
      "simulate",
      "Run simulated devices on UDP port " + std::to_string(kZrDevicePort) +
          ": they answer information requests and apply network settings addressed to them");
  // The bounds guarantee at least one device; RunSimulate passes the number to the room without a
  // further test.
  command->add_option("-n,--devices", options.devices, "Number of devices")
      ->check(CLI::Range(1, 65536))
      ->capture_default_str();
  command
      ->add_option("-b,--base", options.base,
                   "Address of the first device; the others follow consecutively. Every "
                   "address must be one of this host's")
      ->check(kIPv4Address)
      ->capture_default_str();
  command
      ->add_option("--reply-port", options.replyPort,
                   "UDP port to which replies are sent, at the requester's address (0: the port "
                   "each request came from)")
      ->check(InRange(kZrResponderReplyPorts))
      ->capture_default_str();
  command
      ->add_option("--spread", options.spread,
                   "Each device answers after a random delay of up to this many ms")
      ->type_name("MS")
      ->check(InRange(kZrResponderSpreadMs))
      ->capture_default_str();
  command
      ->add_option("-d,--duration", options.duration,
                   "Stop after this many seconds (0: run until SIGINT or SIGTERM)")
      ->check(CLI::Range(0.0, 1e7))
      ->capture_default_str();
  command->add_option("--seed", options.seed, "Seed of the reply delays (0: a random one)")
      ->capture_default_str();
  command->add_flag("-j,--json", options.json,
                    "List the devices as JSON lines, like discover --json, instead of a table");
  // The addresses are collected here in the order given and marked in RunSimulate, so --frozen may
  // stand before or after --base and --devices on the command line.
  command
      ->add_option("--frozen", options.frozen,
                   "The device at this address answers but ignores every network setting; "
                   "repeatable")
      ->type_name("ADDR")
      ->check(kIPv4Address);
  SetFooter(*command,
            "The devices share one socket on UDP port " + std::to_string(kZrDevicePort) +
                " and each replies from its own "
                "address (the addresses must belong to this host: 127.0.1.1 and up on loopback, or "
                "addresses added to an interface). Each answers an information request (" +
                InformationTypeText() +
                ") after a random delay within --spread, sending its information record (" +
                InformationTypeText() +
                ") to the requester's address at --reply-port. A network-setting request (" +
                SettingTypesText() + ") whose " + FieldName(kZrAddresseeFieldId) +
                " equals a device's " + FieldName(kZrIdentityFieldId) +
                " changes that device's members of the "
                "request's body that the request carried. The devices are listed on standard "
                "output at the start; each request is logged on standard error. Stops on SIGINT or "
                "SIGTERM, or after --duration.");
  // Stores the run for later, so the port is not opened while the command line is still being
  // parsed.
  command->callback([&selected] { selected = [] { return RunSimulate(options); }; });
}

}  // namespace zrtool
