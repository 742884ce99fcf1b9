// zrcomm send: a network setting goes through ZrConfigure's read-modify-
// write, so that only the members named change; any other request (and a
// setting with --raw) is composed as given and sent, by broadcast on every
// chosen interface or to one device.
#include <arpa/inet.h>
#include <zrcomm/configure.h>
#include <zrcomm/discovery.h>
#include <zrcomm/endpoint.h>

#include <cmath>
#include <iostream>

#include "cli/change_log_option.h"
#include "cli/cli.h"
#include "cli/event_loop.h"
#include "cli/signals.h"
#include "display/configure_outcome.h"
#include "display/hex.h"
#include "records/compose.h"
#include "records/request_input.h"
#include "records/setting_changes.h"
#include "roles.h"

namespace zrtool {

namespace {

struct SendOptions {
  RequestInput request;
  std::string to;
  std::vector<std::string> interfaces;
  bool raw = false;
  int port = kZrHostPort;
  double timeout = 3.0;
  ChangeLogChoice log;
};

std::string Joined(const std::vector<std::string>& texts, const char* separator = ", ") {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : separator) + text;
  return joined;
}

in_addr AddressOf(const std::string& text) {
  in_addr address{};
  if (const ZrStatus parsed = ZrParseAddress(text, &address); !parsed) {
    throw ToolError(parsed.reason);
  }
  return address;
}

void Open(ZrEndpoint& endpoint, int port) {
  ZrEndpointOptions bound;
  bound.port = port;
  if (const ZrStatus opened = endpoint.Open(bound); !opened) throw ToolError(opened.reason);
}

int SendRaw(const ZrCommRequest& request, const SendOptions& options) {
  const std::vector<unsigned char> datagram = ComposeRequest(request);
  WarnDroppedPresetTails(std::cerr, "zrcomm send", request);
  ZrEndpoint endpoint;
  Open(endpoint, 0);  // no answer is awaited: any free port
  if (!options.to.empty()) {
    const ZrStatus sent =
        endpoint.SendDatagram(datagram.data(), datagram.size(), AddressOf(options.to));
    if (!sent) throw ToolError(sent.reason);
    std::cout << "sent a type-" << request.type << " request of " << datagram.size() << " bytes to "
              << options.to << ":" << kZrDevicePort << "\n";
    return kExitOk;
  }
  std::vector<ZrLocalAddress> interfaces;
  if (const ZrStatus chosen = ZrSelectInterfaces(options.interfaces, &interfaces); !chosen) {
    throw ToolError(chosen.reason);
  }
  if (interfaces.empty()) {
    throw ToolError(
        "no IPv4 interface is up and can broadcast; name one with --interface, or send to one "
        "device with --to");
  }
  in_addr broadcast{};
  broadcast.s_addr = htonl(INADDR_BROADCAST);
  std::vector<std::string> names;
  for (const ZrLocalAddress& local : interfaces) {
    const ZrStatus sent = endpoint.SendDatagram(datagram.data(), datagram.size(), broadcast,
                                                kZrDevicePort, local.Route());
    if (sent) {
      names.push_back(local.interface);
    } else {
      std::cerr << "zrcomm send: " << sent.reason << "\n";
    }
  }
  if (names.empty()) throw ToolError("the request could not be sent on any interface");
  std::cout << "broadcast a type-" << request.type << " request of " << datagram.size()
            << " bytes on " << Joined(names) << "\n";
  return kExitOk;
}

// Where to look for the setting's device: at --to, or by broadcast on the
// interfaces chosen; discovery stops as soon as the identity answers.
ZrDiscoveryOptions Search(const SendOptions& options) {
  ZrDiscoveryOptions search;
  if (!options.to.empty()) {
    search.broadcast = false;
    search.unicast.push_back(AddressOf(options.to));
  } else if (!options.interfaces.empty()) {
    if (const ZrStatus chosen = ZrSelectInterfaces(options.interfaces, &search.interfaces);
        !chosen) {
      throw ToolError(chosen.reason);
    }
  }
  search.timeoutMs = static_cast<int>(std::lround(options.timeout * 1000.0));
  search.identityField = kIdentityFieldId;
  return search;
}

int SendSetting(const ZrCommRequest& request, const std::vector<const ZrFieldInfo*>& named,
                const SendOptions& options) {
  const std::vector<unsigned> changed = SettingChanges(request, named);
  const ZrFieldInfo* addressee = ZrFindField(kAddresseeFieldId);
  const unsigned char* addressed = addressee->In(request);
  const std::vector<unsigned char> identity(addressed, addressed + addressee->memberSize);

  ZrChangeLog log;
  OpenChangeLog(options.log, log);
  ZrEndpoint endpoint;
  Open(endpoint, options.port);
  ZrDiscoveryOptions search = Search(options);
  const int timeoutMs = search.timeoutMs;
  search.until = [&identity](const ZrDevice& device) { return device.identity == identity; };
  ZrDiscovery discovery(endpoint, std::move(search));
  RunDiscovery(discovery);
  if (StopRequested()) {
    std::cerr << "zrcomm send: stopped before the setting was sent\n";
    return ExitStatusAfterStop(kExitFailure);
  }
  const ZrDevice* device = ZrFindDevice(discovery.Devices(), identity);
  if (device == nullptr) {
    throw ToolError("no device with the identity " + ToColonHex(identity) + " answered " +
                    (options.to.empty() ? "a broadcast" : "at " + options.to) + " within " +
                    std::to_string(timeoutMs) + " ms; nothing was sent to it");
  }

  ZrConfigureOptions configure;
  configure.type = request.type;
  configure.identityField = kIdentityFieldId;
  configure.addresseeField = kAddresseeFieldId;
  const ZrConfigureResult result = ZrConfigure(endpoint, *device, request, changed, configure);
  RecordChange(log, ZrChangeEntryOf(*device, request, changed, result, "send"), "zrcomm send");
  if (result.outcome == ZrConfigureOutcome::kFailed) throw ToolError(result.status.reason);
  PrintConfigureOutcome(std::cout, result, *device, changed);
  return result.outcome == ZrConfigureOutcome::kConfirmed ? kExitOk : kExitFailure;
}

int RunSend(const SendOptions& options) {
  std::vector<const ZrFieldInfo*> named;
  const ZrCommRequest request = BuildRequest(options.request, &named);
  if (options.raw || !IsNetworkSetting(request.type)) return SendRaw(request, options);
  return SendSetting(request, named, options);
}

}  // namespace

void AddSendCommand(CLI::App& app, Command& selected) {
  static SendOptions options;
  CLI::App* command = app.add_subcommand(
      "send",
      "Change a device's network settings safely, or compose a request of any type from JSON "
      "and/or --set and send it to port 19999");
  AddRequestOptions(*command, options.request);
  CLI::Option* interface =
      command
          ->add_option("-i,--interface", options.interfaces,
                       "Broadcast only on this interface (a name or one of its addresses); "
                       "repeatable. Default: every IPv4 interface that is up and can broadcast")
          ->check(kInterfaceName);
  command
      ->add_option("--to", options.to,
                   "Send to the device at this IPv4 address (unicast); for a network setting, "
                   "find the device there")
      ->check(kIPv4Address)
      ->excludes(interface);
  command->add_flag("--raw", options.raw,
                    "Send a network setting exactly as given, every member not named as zero, "
                    "instead of changing only the members named");
  command
      ->add_option("-p,--port", options.port,
                   "UDP port on which a network setting's device answers are received")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  command
      ->add_option("-t,--timeout", options.timeout,
                   "Seconds to find the device that a network setting is for, more than 0")
      ->check(kPositiveSeconds)
      ->capture_default_str();
  AddChangeLogOptions(*command, options.log);
  SetFooter(
      *command,
      "A network setting (type 1 or 14) is for the device whose identity (field14) is the "
      "request's field04. The device is found first (at --to, or by broadcast); then "
      "its own record goes back to it with only the members named by --set or the JSON "
      "changed, and it is asked again to confirm. The result is 'confirmed', 'not "
      "confirmed' with the members that differ, or 'no answer'; the exit status is 0 "
      "only when confirmed. Each setting sent is appended to the change log (see 'zrcomm "
      "log'). An identity that does not answer is an error, and nothing is sent. --raw sends the "
      "setting as given instead. Example: zrcomm send --to "
      "198.18.1.5 --set type=1 --set field04=02:5a:c6:12:01:05 --set field11=lab-5. Any other "
      "type is sent as given. A request that the library refuses (a type without layout, "
      "a text too long for one field) is reported with the reason.");
  command->callback([&selected] { selected = [] { return RunSend(options); }; });
}

}  // namespace zrtool
