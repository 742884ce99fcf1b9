// zrcomm send: a network setting goes through ZrConfigure's read-modify-
// write, so that only the members named change; any other request (and a
// setting with --raw) is composed as given and sent, by broadcast on every
// chosen interface or to one device.
#include <arpa/inet.h>
#include <zrcomm/configure.h>
#include <zrcomm/discovery.h>
#include <zrcomm/endpoint.h>
#include <zrcomm/hex.h>
#include <zrcomm/identity.h>
#include <zrcomm/roles.h>

#include <algorithm>

#include <cmath>
#include <iostream>

#include "base/event_loop.h"
#include "base/signals.h"
#include "cli/change_log_option.h"
#include "cli/cli.h"
#include "cli/help_facts.h"
#include "cli/request_options.h"
#include "display/configure_outcome.h"
#include "records/compose.h"
#include "records/request_input.h"
#include "records/setting_changes.h"

namespace zrtool {

namespace {

// Filled in by the parser and read on both ways through RunSend. An empty to, id or interfaces
// means that the option was not given. The port, timeout, id, force, sendUnread and log matter to
// a setting; SendRaw reads none of them.
struct SendOptions {
  RequestInput request;
  std::string to;
  std::string id;
  std::vector<std::string> interfaces;
  bool raw = false;
  bool force = false;
  bool sendUnread = false;
  int port = kZrHostPort;
  double timeout = 3.0;
  ChangeLogChoice log;
};

// Puts the separator before each text except where nothing has been joined yet, so eth0 and eth1
// give "eth0, eth1" and an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& texts, const char* separator = ", ") {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : separator) + text;
  return joined;
}

// Turns a parse failure into a ToolError with the library's reason, so that callers can use the
// result directly in an expression. The address is in network byte order, as in_addr requires.
in_addr AddressOf(const std::string& text) {
  in_addr address{};
  if (const ZrStatus parsed = ZrParseAddress(text, &address); !parsed) {
    throw ToolError(parsed.reason);
  }
  return address;
}

// Binds the endpoint or throws. SendRaw passes port 0, while SendSetting passes --port, because it
// has to receive the device's answers there.
void Open(ZrEndpoint& endpoint, int port) {
  ZrEndpointOptions bound;
  bound.port = port;
  if (const ZrStatus opened = endpoint.Open(bound); !opened) throw ToolError(opened.reason);
}

// Sends the request as composed, without looking for a device or waiting for an answer, so success
// here means that the datagram left and not that a device took it. With --to there is one unicast,
// otherwise one broadcast for each chosen interface.
int SendRaw(const ZrCommRequest& request, const SendOptions& options) {
  // Composed once and before the socket is opened: the same bytes go out on each interface.
  const std::vector<unsigned char> datagram = ComposeRequest(request);
  WarnDroppedPresetTails(std::cerr, "zrcomm send", request);
  ZrEndpoint endpoint;
  Open(endpoint, 0);  // no answer is awaited: any free port
  // The interfaces are not consulted on this path; the parser refuses --interface together with
  // --to.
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
  // Tested on its own because the loop below would otherwise run zero times and end in the message
  // that sending failed, which would hide the real cause.
  if (interfaces.empty()) {
    throw ToolError(
        "no IPv4 interface is up and can broadcast; name one with --interface, or send to one "
        "device with --to");
  }
  in_addr broadcast{};
  broadcast.s_addr = htonl(INADDR_BROADCAST);
  std::vector<std::string> names;
  for (const ZrLocalAddress& local : interfaces) {
    // A failure on one interface is reported and the loop goes on. With two interfaces of which
    // one fails, the other's name is still collected, the final line names that one alone and the
    // exit status is 0.
    const ZrStatus sent = endpoint.SendDatagram(datagram.data(), datagram.size(), broadcast,
                                                kZrDevicePort, local.Route());
    if (sent) {
      names.push_back(local.interfaceName);
    } else {
      std::cerr << "zrcomm send: " << sent.reason << "\n";
    }
  }
  // Only when no interface took the datagram does the command fail as a whole.
  if (names.empty()) throw ToolError("the request could not be sent on any interface");
  std::cout << "broadcast a type-" << request.type << " request of " << datagram.size()
            << " bytes on " << Joined(names) << "\n";
  return kExitOk;
}

// Where to look for the setting's device: by broadcast on the interfaces
// chosen (every one, with --to), and at --to as well, so that a device in
// another subnet, which a unicast may not reach, is found on its link;
// with --to only the device that answers from there counts.
ZrDiscoveryOptions Search(const SendOptions& options) {
  ZrDiscoveryOptions search;
  if (!options.to.empty()) search.unicast.push_back(AddressOf(options.to));
  // Without --interface the list in the search options is left as it was constructed, and no
  // interface is selected here.
  if (!options.interfaces.empty()) {
    if (const ZrStatus chosen = ZrSelectInterfaces(options.interfaces, &search.interfaces);
        !chosen) {
      throw ToolError(chosen.reason);
    }
  }
  // Seconds become whole milliseconds, 3.0 giving 3000. The product is rounded and not cut,
  // because a decimal fraction may come out slightly below the whole number it stands for.
  search.timeoutMs = static_cast<int>(std::lround(options.timeout * 1000.0));
  search.identityField = kZrIdentityFieldId;
  // A unicast that cannot leave (no route to another subnet) is no
  // failure: the broadcast looks for the device on its link.
  search.onSendFailed = [](const ZrStatus&) {};
  return search;
}

// A device can have been reached in several ways, so one match among its reaches is enough. Both
// sides are in network byte order and can be compared without conversion.
bool AnsweredFrom(const ZrDevice& device, in_addr address) {
  for (const ZrReach& reach : device.reaches) {
    if (reach.address.s_addr == address.s_addr) return true;
  }
  return false;
}

// The identity the setting is for: --id, else the request's addressee when
// it was named; empty when only --to names the device.
std::vector<unsigned char> AddressedIdentity(const ZrCommRequest& request,
                                             const std::vector<const ZrFieldInfo*>& named,
                                             const SendOptions& options) {
  const ZrFieldInfo* addressee = ZrFindField(kZrAddresseeFieldId);
  const unsigned char* addressed = addressee->In(request);
  // Copies the member's bytes out of the request, so the identity returned does not depend on the
  // request staying in place.
  std::vector<unsigned char> fromRequest(addressed, addressed + addressee->memberSize);
  // The member has bytes in the request whether or not the user gave any, so the list of named
  // members is what tells a given identity from an initial value.
  const bool addresseeNamed = std::find(named.begin(), named.end(), addressee) != named.end();
  if (options.id.empty()) return addresseeNamed ? fromRequest : std::vector<unsigned char>{};
  std::vector<unsigned char> identity;
  if (const ZrStatus parsed = ZrParseIdentity(options.id, &identity); !parsed) {
    throw UsageError("--id: " + parsed.reason);
  }
  // Giving the identity in both ways is accepted when they agree. When they differ the command
  // stops here, before a socket is opened, instead of choosing one of the two devices.
  if (addresseeNamed && identity != fromRequest) {
    throw UsageError("--id " + options.id + " and " + addressee->member + "=" +
                     ZrIdentityText(fromRequest) + " name two devices");
  }
  return identity;
}

// Finds the device first, then hands its discovered record, the request and the list of changed
// fields to ZrConfiguration, records the result and turns it into messages and an exit status. Up
// to RunConfiguration only discovery traffic has been started.
int SendSetting(const ZrCommRequest& request, const std::vector<const ZrFieldInfo*>& named,
                const SendOptions& options) {
  // The options are examined before the log and the socket are opened, so that a mistake in them
  // ends the command early. The last argument tells whether --to or --id already names the device.
  const std::vector<unsigned> changed =
      SettingChanges(request, named, !options.to.empty() || !options.id.empty());
  const std::vector<unsigned char> identity = AddressedIdentity(request, named, options);
  const bool atAddress = !options.to.empty();
  // Left at zero without --to; the tests below look at it only when atAddress is true.
  const in_addr to = atAddress ? AddressOf(options.to) : in_addr{};

  ZrChangeLog log;
  // Opened ahead of the search and of the setting, so that the log is at hand by the time there is
  // a change to record.
  OpenChangeLog(options.log, log);
  ZrEndpoint endpoint;
  Open(endpoint, options.port);
  ZrDiscoveryOptions search = Search(options);
  // Copied out now because search is moved into the discovery below, and the message for an absent
  // device still needs the value.
  const int timeoutMs = search.timeoutMs;
  // A new address is checked against every device's: the search then runs
  // its whole time instead of ending with the device's answer.
  if (std::find(changed.begin(), changed.end(), kZrAddressFieldId) == changed.end()) {
    // Ends the search at the first device that fits. The condition has to stay the same as the one
    // in the selection loop below, or the search could end on a device that the loop then passes
    // over. It refers to locals declared before the discovery, which therefore outlive it.
    search.until = [&](const ZrDevice& device) {
      return (identity.empty() || device.identity == identity) &&
             (!atAddress || AnsweredFrom(device, to));
    };
  }
  ZrDiscovery discovery(endpoint, std::move(search));
  RunDiscovery(discovery);
  // Has to come before the selection: a search cut short may have found nothing, and that would be
  // reported as a device that did not answer.
  if (StopRequested()) {
    std::cerr << "zrcomm send: interrupted before the setting was sent\n";
    return ExitStatusAfterStop(kExitFailure);
  }
  const ZrDevice* device = nullptr;
  for (const ZrDevice& found : discovery.Devices()) {
    // Takes the first device that fits; a test whose option was not given is passed over. The
    // pointer refers into the discovery's own list, so the discovery has to stay alive until the
    // result has been recorded and printed.
    if ((identity.empty() || found.identity == identity) &&
        (!atAddress || AnsweredFrom(found, to))) {
      device = &found;
      break;
    }
  }
  // Without a device there is no record to change and no interface to answer on, so the command
  // ends here, before the configuration is built and before a log entry is written.
  if (device == nullptr) {
    const std::string who =
        identity.empty() ? "no device" : "no device with the identity " + ZrIdentityText(identity);
    throw ToolError(who + " answered " + (atAddress ? "from " + options.to : "a broadcast") +
                    " within " + std::to_string(timeoutMs) + " ms; nothing was sent to it");
  }

  ZrConfigureOptions configure;
  configure.type = request.type;
  configure.force = options.force;
  configure.sendUnreadAsRecorded = options.sendUnread;
  // The devices found are passed on for comparison with a new address. This is why the search
  // above is left to run its full time when the address is among the changes.
  configure.others = &discovery.Devices();
  ZrConfiguration configuration(endpoint, *device, request, changed, configure);
  RunConfiguration(configuration);
  const ZrConfigureResult& result = configuration.Result();
  // Recorded before the outcome is examined, because the failed and refused cases below throw.
  // Moved after the switch, those attempts would be missing from the log.
  RecordChange(log, ZrChangeEntryOf(*device, request, changed, result, "send"), "zrcomm send");
  switch (result.outcome) {
    case ZrConfigureOutcome::kFailed:
      // Adds advice to one kind of failure: an invalid argument whose reason names the first
      // unconfirmed member, with --send-unread not given. The emptiness test has to come first,
      // since front() on an empty vector is undefined. Other failures are passed on with their
      // reason alone.
      if (!result.unconfirmed.empty() && !options.sendUnread &&
          result.status.code == ZrErrc::kInvalidArgument &&
          result.status.reason.find(result.unconfirmed.front()->member) != std::string::npos) {
        throw ToolError(result.status.reason + " (--set " + result.unconfirmed.front()->member +
                        "=VALUE, or --send-unread)");
      }
      throw ToolError(result.status.reason);
    case ZrConfigureOutcome::kRefused:
      throw ToolError("refused: " + result.status.reason);
    default:
      break;
  }
  // Reached only when the outcome was neither failed nor refused, so these findings are told as
  // warnings about something that was sent.
  for (const ZrSettingFinding& finding : result.findings) {
    std::cerr << "zrcomm send: warning: " << finding.reason << " (sent, as --force asked)\n";
  }
  PrintConfigureOutcome(std::cout, result, *device, changed);
  // Kept apart from the last line so that a stop by signal gives the signal's exit status, with
  // the failure status as the fallback.
  if (result.outcome == ZrConfigureOutcome::kInterrupted) {
    return ExitStatusAfterStop(kExitFailure);
  }
  return result.outcome == ZrConfigureOutcome::kConfirmed ? kExitOk : kExitFailure;
}

// A setting unless --raw, or a type other than a setting's is named.
bool IsSetting(const ZrCommRequest& request, const std::vector<const ZrFieldInfo*>& named) {
  // Pointers are compared, not names: the list and ZrFindField are both expected to refer to the
  // same field descriptions. Field 1 is looked up as the one that holds the type.
  const bool typeNamed = std::find(named.begin(), named.end(), ZrFindField(1)) != named.end();
  // With no type named the request counts as a setting, whatever its type member holds; a named
  // type decides by its value.
  return typeNamed ? ZrIsNetworkSettingType(request.type) : true;
}

// Builds the request once and chooses the way: composed and sent as given with --raw or for
// another type, otherwise found, changed and confirmed as a setting.
int RunSend(const SendOptions& options) {
  std::vector<const ZrFieldInfo*> named;
  ZrCommRequest request = BuildRequest(options.request, &named);
  if (options.raw || !IsSetting(request, named)) return SendRaw(request, options);
  // A type that is not a setting's can get this far only when none was named, so filling in the
  // default does not override a choice of the user.
  if (!ZrIsNetworkSettingType(request.type)) request.type = kZrNetworkSettingType;
  return SendSetting(request, named, options);
}

}  // namespace

void AddSendCommand(CLI::App& app, Command& selected) {
  // Static because the parser keeps references to these members beyond this function, and the
  // command stored below reads them when it runs.
  static SendOptions options;
  CLI::App* command = app.add_subcommand(
      "send",
      "Change a device's network settings safely, or compose a request of any type from JSON "
      "and/or --set and send it to port " +
          std::to_string(kZrDevicePort));
  AddRequestOptions(*command, options.request);
  // The option is kept in a variable because --to has to name it below as the one it cannot be
  // combined with.
  CLI::Option* interface =
      command
          ->add_option("-i,--interface", options.interfaces,
                       "Broadcast only on this interface (a name or one of its addresses); "
                       "repeatable. Default: every IPv4 interface that is up and can broadcast")
          ->check(kInterfaceName);
  // With --to and no interface list, a setting's search still broadcasts as well, whereas a raw
  // request goes to this address alone.
  command
      ->add_option("--to", options.to,
                   "Send to the device at this IPv4 address (unicast); for a network setting, "
                   "the device that answers from there, in any subnet")
      ->check(kIPv4Address)
      ->excludes(interface);
  command->add_option("--id", options.id,
                      "For a network setting: the device with this identity "
                      "(02:5a:c6:12:01:05), instead of --set field04=IDENTITY");
  command->add_flag("--force", options.force,
                    "Send a network setting that the check warns about (an address in use, a "
                    "gateway or an address outside the subnet); refusals still stop it");
  command->add_flag("--send-unread", options.sendUnread,
                    "Send the setting's members that the device's information does not carry "
                    "(field38) as the discovered record holds them (0), instead of refusing");
  command->add_flag("--raw", options.raw,
                    "Send a network setting exactly as given, every member not named as zero, "
                    "instead of changing only the members named");
  command
      ->add_option("-p,--port", options.port,
                   "UDP port on which a network setting's device answers are received")
      ->check(InRange(kZrPorts))
      ->capture_default_str();
  command
      ->add_option("-t,--timeout", options.timeout,
                   "Seconds to find the device that a network setting is for, more than 0")
      ->check(kPositiveSeconds)
      ->capture_default_str();
  // Only the setting path opens the log, so these options have no effect on a raw request.
  AddChangeLogOptions(*command, options.log);
  // Types, field names and roles are put in from helper functions and constants, so that the help
  // follows the tables they come from instead of repeating them by hand.
  SetFooter(
      *command,
      "A network setting (" + SettingTypesText() + "; type " +
          std::to_string(kZrNetworkSettingType) +
          " when no type is named) is for one device: the one with the identity of --id or " +
          FieldName(kZrAddresseeFieldId) +
          ", or the one that answers from --to. Members may be named by role: " + RoleNamesText() +
          ". The device is found first (by broadcast, and at --to), then its own "
          "record goes back to it out of the interface it answered on with only the members "
          "named changed, and it is asked again there to confirm, wherever its address is. The "
          "setting is checked first (a new address against every device that answers within "
          "--timeout): a netmask that is no mask, an address no device may have "
          "or a text with control characters is refused; a gateway or an address outside the "
          "subnet, or an address in use, is refused unless --force. The result is 'confirmed', "
          "'not confirmed' with the members that differ, 'no answer', or 'sent, not confirmed' "
          "when sending or receiving failed after the setting left; the exit status is 0 only "
          "when confirmed, 130 or 143 when SIGINT or SIGTERM stopped it (no further attempt is "
          "sent). field38 is sent by a setting but not reported by devices: name it, or give "
          "--send-unread. A device that does not answer is an error, and nothing is sent. "
          "--raw sends the setting as given instead. Example: zrcomm send --to 198.18.1.5 "
          "--set name=lab-5 --send-unread. Each setting sent is appended to the change log (see "
          "'zrcomm log'). Any other type is sent as given. A request that the "
          "library refuses (a type without layout, a text too long for one field) is reported "
          "with the reason.");
  command->callback([&selected] { selected = [] { return RunSend(options); }; });
}

}  // namespace zrtool
