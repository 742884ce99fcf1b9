// zrcomm listen: print every datagram that arrives on a port, decoded, and
// the library's reason for each one it refuses.
#include <arpa/inet.h>

#include <iostream>

#include "cli.h"
#include "clock.h"
#include "datagram_judge.h"
#include "field_value.h"
#include "interfaces.h"
#include "packet_log.h"
#include "record_json.h"
#include "roles.h"
#include "signals.h"
#include "table.h"
#include "udp_socket.h"

namespace zrtool {

namespace {

// The defaults here are also what the help shows. A zero count or duration means no limit, which
// RunListen tests for each separately.
struct ListenOptions {
  int port = kDefaultReceivePort;
  int count = 0;
  double duration = 0;
  bool json = false;
  std::string pcap;
};

// Each object holds either "record" or "reason", chosen by accepted, and "truncated" appears only
// when it is true. The time is taken while the object is built, not when the datagram arrived.
Json DatagramJson(const ReceivedDatagram& datagram, const Judgement& judgement, bool accepted) {
  Json line{{"time", TimeOfDay()},
            {"from", AddressText(datagram.from.sin_addr)},
            {"fromPort", ntohs(datagram.from.sin_port)},
            {"to", AddressText(datagram.to)},
            {"interface", InterfaceName(datagram.interfaceIndex)},
            {"length", datagram.bytes.size()},
            {"accepted", accepted},
            {"result", judgement.result}};
  if (datagram.truncated) line["truncated"] = true;
  if (accepted) {
    line["record"] = RecordJson(judgement.record, judgement.carried);
  } else {
    line["reason"] = judgement.reason;
  }
  return line;
}

void PrintDatagram(std::ostream& out, const ReceivedDatagram& datagram, const Judgement& judgement,
                   bool accepted) {
  out << TimeOfDay() << "  " << AddressText(datagram.from.sin_addr) << ":"
      << ntohs(datagram.from.sin_port) << " -> " << AddressText(datagram.to) << " on "
      << InterfaceName(datagram.interfaceIndex) << ", " << datagram.bytes.size() << " bytes"
      << (datagram.truncated ? " (cut short)" : "") << ": ";
  if (!accepted) {
    out << "refused, " << judgement.reason << "\n";
    return;
  }
  out << "accepted, type " << judgement.record.type << "\n";
  Table table({"  member", "value"});
  for (const ZrFieldInfo* row : judgement.carried.request) {
    table.AddRow(
        {"  " + std::string(row->member), MemberCellText(*row, row->In(judgement.record))});
  }
  // Both maps have the same type, so the address of the map tells which one is being printed, and
  // with it which carried rows and which label apply.
  for (const auto* map : {&judgement.record.channels, &judgement.record.channels2}) {
    const bool first = map == &judgement.record.channels;
    const auto& carried = first ? judgement.carried.channels : judgement.carried.channels2;
    for (const auto& [key, channel] : *map) {
      // A channel that is in the record but has no carried rows is left out of the table.
      const auto rows = carried.find(key);
      if (rows == carried.end()) continue;
      for (const ZrFieldInfo* row : rows->second) {
        table.AddRow({"  " + std::string(first ? "channels[" : "channels2[") + std::to_string(key) +
                          "]." + row->member,
                      MemberCellText(*row, row->In(channel))});
      }
    }
  }
  table.Print(out);
}

// Runs until a stop is requested, the count is reached or the time is up, and returns kExitOk in
// all three cases.
int RunListen(const ListenOptions& options) {
  StopOnSignals();
  UdpSocket socket(static_cast<uint16_t>(options.port));
  socket.RequestReceiveBuffer(4 << 20);
  PacketLog packets;
  packets.Open(options.pcap);
  DatagramJudge judge;
  // Goes to standard error so that standard output holds nothing but datagrams and can be piped as
  // JSON lines.
  std::cerr << "zrcomm listen: listening on UDP port " << socket.Port() << "\n";

  const Clock::time_point end = After(options.duration);
  int seen = 0;
  while (!StopRequested() && (options.count == 0 || seen < options.count)) {
    // The wait stays -1 when there is no time limit. Otherwise it is worked out again on each pass
    // from the fixed end, so steady traffic cannot prolong the run.
    int wait = -1;
    if (options.duration > 0) {
      wait = MillisecondsUntil(end);
      if (wait == 0) break;
    }
    ReceivedDatagram datagram;
    // A pass without a datagram is not counted; it goes back to test the stop request and the time
    // left.
    if (!socket.Receive(wait, datagram)) continue;
    ++seen;
    // Recorded before it is judged, so refused datagrams reach the packet log too.
    packets.Record(datagram.from.sin_addr, ntohs(datagram.from.sin_port), datagram.to,
                   socket.Port(), datagram.bytes);
    Judgement judgement;
    const bool accepted = judge.Judge(datagram.bytes, judgement);
    if (options.json) {
      // std::endl flushes after each object, so a reader on a pipe sees it at once.
      std::cout << DatagramJson(datagram, judgement, accepted).dump() << std::endl;
    } else {
      PrintDatagram(std::cout, datagram, judgement, accepted);
      std::cout.flush();
    }
  }
  return kExitOk;
}

}  // namespace

void AddListenCommand(CLI::App& app, Command& selected) {
  // Static because the parser writes into it and the selected command reads it after this function
  // has returned.
  static ListenOptions options;
  CLI::App* command = app.add_subcommand(
      "listen", "Print every datagram received on a UDP port, decoded, or why it was refused");
  command->add_option("-p,--port", options.port, "UDP port to listen on")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  // The upper limit, 1 << 30, is 1073741824 and fits the int that counts the datagrams.
  command->add_option("-c,--count", options.count, "Stop after N datagrams (0: no limit)")
      ->type_name("N")
      ->check(CLI::Range(0, 1 << 30))
      ->capture_default_str();
  command
      ->add_option("-d,--duration", options.duration, "Stop after this many seconds (0: no limit)")
      ->check(CLI::Range(0.0, 1e7))
      ->capture_default_str();
  command->add_flag("-j,--json", options.json, "One JSON object per datagram and line");
  AddPcapOption(*command, options.pcap);
  SetFooter(*command,
            "Each datagram is shown with its sender, its destination, the interface it came in "
            "on and, when the library accepts it, the members it carried; a refused one with "
            "the result code and the library's log messages. --port 19999 shows the requests "
            "that devices would receive. Stops on SIGINT or SIGTERM.");
  // Parsing only stores the command; main runs it once the whole command line has been accepted.
  command->callback([&selected] { selected = [] { return RunListen(options); }; });
}

}  // namespace zrtool
