// zrcomm send: compose any request and send it, by broadcast on every
// chosen interface or to one device.
#include <zrcomm/zrcomm.h>

#include <cstdio>
#include <iostream>

#include "broadcast.h"
#include "cli.h"
#include "compose.h"
#include "library_log.h"
#include "request_input.h"

namespace zrtool {

namespace {

// The command line fills this and RunSend reads it later. An empty `to` selects the broadcast
// path.
struct SendOptions {
  RequestInput request;
  std::string to;
  std::vector<std::string> interfaces;
};

int RunSend(const SendOptions& options) {
  ZrCommRequest request = BuildRequest(options.request);
  // Composed here first so that a refusal is reported with its reason; the
  // send composes the same datagram again.
  const std::vector<unsigned char> datagram = ComposeRequest(request);

  if (!options.to.empty()) {
    // The library takes the destination from the request itself, so it must be filled in before
    // UnicastSend.
    std::snprintf(request.dstAddr, sizeof request.dstAddr, "%s", options.to.c_str());
    ZrCommSendSocket sender;
    // The capture has to be running before the send, so that what the library logs on a failure
    // can be added to the error text.
    LibraryLogCapture capture;
    const int32_t rc = sender.UnicastSend(request);
    const std::vector<std::string> log = capture.Stop();
    if (rc != 0) {
      throw ToolError("the library could not send the request to " + options.to +
                      (log.empty() ? "" : ": " + JoinMessages(log)));
    }
    // The size is that of the datagram composed above; the sender reports only a result code.
    std::cout << "sent a type-" << request.type << " request of " << datagram.size() << " bytes to "
              << options.to << ":" << kZrDevicePort << "\n";
    return kExitOk;
  }

  const std::vector<LocalAddress> interfaces = ChooseInterfaces(options.interfaces);
  if (interfaces.empty()) {
    throw ToolError(
        "no IPv4 interface is up and can broadcast; name one with --interface, or send to one "
        "device with --to");
  }
  UdpSocket socket(0);
  // A socket needs this permission before it may send to a broadcast address, so it comes before
  // the first send.
  socket.EnableBroadcast();
  PacketLog noCapture;
  // Unlike the unicast path, this one sends the bytes that were composed above, the same ones on
  // each chosen interface.
  BroadcastOnEach(socket, interfaces, datagram, noCapture);
  std::string names;
  for (const LocalAddress& local : interfaces)
    names += (names.empty() ? "" : ", ") + local.interface;
  std::cout << "broadcast a type-" << request.type << " request of " << datagram.size()
            << " bytes on " << names << "\n";
  return kExitOk;
}

}  // namespace

void AddSendCommand(CLI::App& app, Command& selected) {
  // Static because CLI11 keeps references to the members and writes them while parsing, after this
  // function has returned. It also lets the inner callback below use the options without capturing
  // them.
  static SendOptions options;
  CLI::App* command = app.add_subcommand(
      "send", "Compose a request of any type from JSON and/or --set and send it to port 19999");
  AddRequestOptions(*command, options.request);
  CLI::Option* interface =
      command
          ->add_option("-i,--interface", options.interfaces,
                       "Broadcast only on this interface (a name or one of its addresses); "
                       "repeatable. Default: every IPv4 interface that is up and can broadcast")
          ->check(kInterfaceName);
  command->add_option("--to", options.to, "Send to the device at this IPv4 address (unicast)")
      ->check(kIPv4Address)
      ->excludes(interface);
  SetFooter(*command,
            "Example: zrcomm send --to 198.18.1.5 --set type=1 --set field04=025ac6120105 --set "
            "field11=lab-5. A simulated device applies a network setting (type 1 or 14) when "
            "the request's field04 equals its field14. A request that the library refuses "
            "(a type without layout, a text too long for one field) is reported with the "
            "reason.");
  // Parsing only stores what to run. The send itself happens when `selected` is invoked, so an
  // error in the command line is found before anything goes out.
  command->callback([&selected] { selected = [] { return RunSend(options); }; });
}

}  // namespace zrtool
