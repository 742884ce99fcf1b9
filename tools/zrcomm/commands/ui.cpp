// zrcomm ui: a local web interface that lists the devices as they answer
// and sets a device's network settings from a form, served on 127.0.0.1
// (or --listen) behind a random access token.
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "base/signals.h"
#include "capture/packet_log.h"
#include "cli/change_log_option.h"
#include "cli/cli.h"
#include "cli/display_options.h"
#include "cli/rounds.h"
#include "display/device_rows.h"
#include "ui/device_book.h"
#include "ui/session_loop.h"
#include "ui/web_server.h"

namespace zrtool {

namespace {

struct UiOptions {
  std::string listen = "127.0.0.1:8719";
  // A page shows a device gone sooner than watch reports it.
  RoundOptions round{kZrHostPort, 3.0, 1.5, 2, {}};
  int forget = kBookForgetAfter;
  std::string columns;
  bool wide = false;
  DisplayOptions display;
  ChangeLogChoice log;
};

void SplitListen(const std::string& listen, std::string* address, int* port) {
  const size_t colon = listen.rfind(':');
  in_addr parsed{};
  if (colon == std::string::npos || !ZrParseAddress(listen.substr(0, colon), &parsed)) {
    throw UsageError("--listen takes ADDR:PORT, such as 127.0.0.1:8719");
  }
  *address = listen.substr(0, colon);
  char* end = nullptr;
  const long number = std::strtol(listen.c_str() + colon + 1, &end, 10);
  // An empty port leaves end where it started, and trailing characters as in 8719x leave *end
  // nonzero; both are refused, as are -1 and 65536. The range is tested on the long, before the
  // cast to int could narrow it.
  if (end == listen.c_str() + colon + 1 || *end != 0 || number < 0 || number > 65535) {
    throw UsageError("--listen takes ADDR:PORT with a port from 0 to 65535");
  }
  *port = static_cast<int>(number);
}

// The directory of the session's capture, removed however the run ends
// (the capture removes its own files first).
struct CaptureDirectory {
  // mkdtemp replaces the six X in place, so this must be a writable array; afterwards it holds the
  // real path.
  char path[32] = "/tmp/zrcomm-ui-XXXXXX";
  CaptureDirectory() {
    if (mkdtemp(path) == nullptr) throw ToolError("cannot make a directory for the capture");
  }
  // rmdir removes only an empty directory, so the capture's files must be gone by now. RunUi
  // ensures that by declaring this object before the PacketLog, as locals are destroyed in reverse
  // order.
  ~CaptureDirectory() { rmdir(path); }
  // A copy would remove the same directory when it is destroyed, while the other object still
  // names it.
  CaptureDirectory(const CaptureDirectory&) = delete;
  CaptureDirectory& operator=(const CaptureDirectory&) = delete;
};

// Builds the session from the bottom up, each object taking references or settings from those
// before it. Keep the order of declarations: destruction runs backwards, so the server and the
// loop go before the book, the capture and the endpoint they were given.
int RunUi(const UiOptions& options) {
  CheckRoundOptions(options.round);
  std::string address;
  int httpPort = 0;
  SplitListen(options.listen, &address, &httpPort);
  const Profile profile = ApplyValueOptions(options.display);
  ZrDiscoveryOptions checked;
  ApplyTargets(options.round.targets, checked);  // a wrong interface fails here, before serving

  ZrChangeLog log;
  OpenChangeLog(options.log, log);

  ZrEndpointOptions bound;
  bound.port = options.round.port;
  ZrEndpoint endpoint;
  if (const ZrStatus opened = endpoint.Open(bound); !opened) throw ToolError(opened.reason);
  // The session's traffic, for the page's capture download.
  const CaptureDirectory directory;
  PacketLog capture;
  // The capture is optional: a ToolError here is reported and the session is served without it.
  try {
    capture.OpenBounded(directory.path, CaptureBound{});
    capture.Watch(endpoint);
  } catch (const ToolError& error) {
    std::cerr << "zrcomm ui: the session is not captured: " << error.what() << "\n";
  }

  ZrRoundLimits kept;
  kept.goneAfter = options.round.missed;
  kept.forgetAfter = options.forget;
  // A device has to count as gone before it can be forgotten: with --missed 2, --forget 2 is
  // refused and 3 is accepted. 0 turns forgetting off and skips the test.
  if (options.forget != 0 && options.forget <= options.round.missed) {
    throw UsageError("--forget must be more rounds than --missed, or 0");
  }
  DeviceBook book(profile, ChooseColumns(profile, options.columns, options.wide), kept);
  SessionTiming timing;
  // Seconds become whole milliseconds, so 1.5 gives 1500; a fraction of a millisecond is cut off.
  timing.intervalMs = static_cast<int>(options.round.interval * 1000.0);
  timing.timeoutMs = static_cast<int>(options.round.timeout * 1000.0);
  SessionLoop loop(endpoint, book, options.round.targets, timing, log);
  WebServer server(book, loop, profile, capture);
  // Bind has to come before Url() is printed, because with port 0 the system chooses the port only
  // at the bind.
  server.Bind(address, httpPort);
  if (address != "127.0.0.1") {
    std::cerr << "zrcomm ui: warning: listening on " << address
              << ", not on 127.0.0.1: anyone who can reach that address and has the token can "
                 "reconfigure devices\n";
  }
  // endl flushes, so the address shows at once even when standard output is a pipe.
  std::cout << "zrcomm ui: open " << server.Url() << std::endl;

  StopOnSignals();
  server.ServeDuring([&loop] { loop.Run(); });
  return ExitStatusAfterStop(kExitOk);
}

}  // namespace

void AddUiCommand(CLI::App& app, Command& selected) {
  // Static, because the parser fills the options and the stored command reads them after this
  // function has returned.
  static UiOptions options;
  CLI::App* command = app.add_subcommand(
      "ui", "Serve a local web interface that lists devices and sets their network settings");
  command
      ->add_option("--listen", options.listen,
                   "Address and port of the web interface; another address than 127.0.0.1 "
                   "opens it to other machines (port 0: any free one)")
      ->type_name("ADDR:PORT")
      ->capture_default_str();
  AddRoundOptions(*command, options.round, "is marked as not answering");
  // The capacity in the help comes from a default ZrRoundLimits, the value RunUi also leaves in
  // place. The comparison with --missed waits for RunUi, where both options are known.
  command
      ->add_option("--forget", options.forget,
                   "Rounds without an answer after which a device leaves the page (0: never); "
                   "the page keeps at most " +
                       std::to_string(ZrRoundLimits{}.capacity) +
                       " devices and counts the new ones turned away beyond that")
      ->type_name("N")
      ->check(CLI::Range(0, kZrMaxForgetAfter))
      ->capture_default_str();
  command->add_option("--columns", options.columns,
                      "The table's columns, comma-separated: address, interface, labels and "
                      "member names (default: the profile's)");
  command->add_flag("--wide", options.wide, "Every member of the information as a column");
  AddValueOptions(*command, options.display);
  AddChangeLogOptions(*command, options.log);
  SetFooter(
      *command,
      "Prints the address to open, with a random access token; every request without it "
      "is refused, and so is every request whose Host is not the listening address. "
      "Requests that change something also need the token in the X-Zrcomm-Token header "
      "and the page's own Origin. Discovers in rounds as watch does; the page's table "
      "follows them live. Every setting sent from the page is appended to the change log (see "
      "'zrcomm log'). Runs until interrupted (exit status 130 on Ctrl-C).");
  // Parsing only stores the command in selected; RunUi starts when the caller invokes it. The
  // inner lambda needs no capture since options is static.
  command->callback([&selected] { selected = [] { return RunUi(options); }; });
}

}  // namespace zrtool
