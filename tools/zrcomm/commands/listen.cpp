// zrcomm listen: print every datagram that arrives on a port, decoded, and
// the library's reason for each one it refuses.
#include <arpa/inet.h>
#include <zrcomm/carried_members.h>
#include <zrcomm/endpoint.h>

#include <algorithm>
#include <iostream>

#include "base/clock.h"
#include "base/signals.h"
#include "capture/packet_log.h"
#include "cli/cli.h"
#include "cli/display_options.h"
#include "cli/pcap_option.h"
#include "display/field_value.h"
#include "display/table.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

// Filled in by the command line parser and read by RunListen. The initial values are also the
// defaults shown in the help. A zero count or duration sets no limit.
struct ListenOptions {
  int port = kZrHostPort;
  int count = 0;
  double duration = 0;
  bool json = false;
  std::string pcap;
  DisplayOptions display;
};

// 4 << 20 is 4,194,304 bytes, given to the endpoint as its receive buffer size, so that a burst
// can queue while earlier datagrams are still being printed.
constexpr int kReceiveBufferBytes = 4 << 20;
// The length of the arrivals buffer, and so the upper bound of what one Receive call may be asked
// for.
constexpr int kBatch = 64;

// The one test that both output forms use, so that text and JSON agree on which arrivals have a
// record to show and which a reason.
bool Accepted(const ZrArrival& arrival) {
  return arrival.outcome == ZrOutcome::kAccepted;
}

// Builds one output object. "record" and "reason" exclude each other, and "truncated" appears only
// when true, so a reader has to take its absence as false. The port is in network byte order in
// the socket address, hence ntohs.
Json ArrivalJson(const ZrArrival& arrival) {
  Json line{{"time", TimeOfDay()},
            {"from", ZrAddressText(arrival.from.sin_addr)},
            {"fromPort", ntohs(arrival.from.sin_port)},
            {"to", ZrAddressText(arrival.to)},
            {"interface", arrival.interfaceName},
            {"length", arrival.size},
            {"accepted", Accepted(arrival)},
            {"result", arrival.result}};
  if (arrival.truncated) line["truncated"] = true;
  if (Accepted(arrival)) {
    line["record"] = RecordJson(arrival.record, ZrMembersCarried(arrival.record));
  } else {
    line["reason"] = arrival.reason;
  }
  return line;
}

// Adds one row for each pair of map entry and carried member, in ascending key order as std::map
// iterates. Key 2 in "channels" with a member m gives the row "channels[2].m", indented by two
// spaces. An empty map adds nothing.
void AddChannelRows(Table& table, const char* mapName, const std::map<int32_t, ZrChConf>& channels,
                    const std::vector<const ZrFieldInfo*>& rows) {
  for (const auto& [key, channel] : channels) {
    for (const ZrFieldInfo* row : rows) {
      table.AddRow({"  " + std::string(mapName) + "[" + std::to_string(key) + "]." + row->member,
                    MemberCellText(*row, row->In(channel))});
    }
  }
}

// "field14 (identity)" for a member that the profile labels.
std::string MemberHeading(const Profile& profile, const ZrFieldInfo& row) {
  // A label equal to the member's own name is returned alone, which avoids a heading that says the
  // same name twice in the form "name (name)".
  const std::string label = profile.LabelOf(row);
  return label == row.member ? label : std::string(row.member) + " (" + label + ")";
}

void PrintArrival(std::ostream& out, const ZrArrival& arrival, const Profile& profile) {
  out << TimeOfDay() << "  " << ZrAddressText(arrival.from.sin_addr) << ":"
      << ntohs(arrival.from.sin_port) << " -> " << ZrAddressText(arrival.to) << " on "
      << arrival.interfaceName << ", " << arrival.size << " bytes"
      << (arrival.truncated ? " (cut short)" : "") << ": ";
  // Returns before the record is touched: a refused datagram gets its reason on the same line and
  // no table.
  if (!Accepted(arrival)) {
    out << "refused, " << arrival.reason << "\n";
    return;
  }
  const ZrCommRequest& record = arrival.record;
  out << "accepted, type " << record.type << "\n";
  const ZrCarriedMembers carried = ZrMembersCarried(record);
  Table table({"  member", "value"});
  // The rows come from what this record carried, so members that the datagram left out are not
  // listed with their initial values.
  for (const ZrFieldInfo* row : carried.request) {
    table.AddRow({"  " + MemberHeading(profile, *row), profile.CellText(*row, row->In(record))});
  }
  AddChannelRows(table, "channels", record.channels, carried.channel);
  AddChannelRows(table, "channels2", record.channels2, carried.channel);
  table.Print(out);
}

int RunListen(const ListenOptions& options) {
  const Profile profile = ApplyValueOptions(options.display);
  // Done before the socket is opened; the loop below then tests StopRequested before its first
  // receive, so a stop asked for during the setup is seen there.
  StopOnSignals();
  ZrEndpointOptions bound;
  bound.port = options.port;
  bound.receiveBufferBytes = kReceiveBufferBytes;
  ZrEndpoint endpoint;
  if (const ZrStatus opened = endpoint.Open(bound); !opened) throw ToolError(opened.reason);
  PacketLog packets;
  packets.Open(options.pcap);
  // Attached before the first Receive call, so that the packet log is in place when the first
  // datagram is taken.
  packets.Watch(endpoint);
  // Written to standard error, which keeps standard output to the datagrams alone, as a reader of
  // --json needs. The port is the one the endpoint reports.
  std::cerr << "zrcomm listen: listening on UDP port " << endpoint.Port() << "\n";

  const Clock::time_point end = After(options.duration);
  std::vector<ZrArrival> arrivals(kBatch);
  int seen = 0;
  while (!StopRequested() && (options.count == 0 || seen < options.count)) {
    // Stays -1 when no duration is set. With one, the time left is worked out anew on each pass,
    // and a remainder of 0 ends the loop instead of being used as a wait.
    int wait = -1;
    if (options.duration > 0) {
      wait = MillisecondsUntil(end);
      if (wait == 0) break;
    }
    // Never more than the count still wanted, so that none is taken unshown.
    const int wanted = options.count == 0 ? kBatch : std::min(kBatch, options.count - seen);
    const ZrReceived received = endpoint.Receive(wait, arrivals.data(), wanted);
    if (!received) throw ToolError(received.status.reason);
    // The buffer is used again by the next Receive, so each arrival has to be printed in full
    // within this loop. A receive that brought nothing just leads back to the stop, count and time
    // tests.
    for (int i = 0; i < received.count; ++i) {
      const ZrArrival& arrival = arrivals[static_cast<size_t>(i)];
      ++seen;
      if (options.json) {
        // std::endl flushes after each object, so that a program reading through a pipe gets the
        // datagram at once and not when a buffer fills.
        std::cout << JsonText(ArrivalJson(arrival)) << std::endl;
      } else {
        PrintArrival(std::cout, arrival, profile);
        std::cout.flush();
      }
    }
  }
  return ExitStatusAfterStop(kExitOk);
}

}  // namespace

void AddListenCommand(CLI::App& app, Command& selected) {
  // Static because the parser writes into these members after this function has returned, and
  // because the command stored at the end reads them without capturing anything.
  static ListenOptions options;
  CLI::App* command = app.add_subcommand(
      "listen", "Print every datagram received on a UDP port, decoded, or why it was refused");
  command->add_option("-p,--port", options.port, "UDP port to listen on")
      ->check(InRange(kZrPorts))
      ->capture_default_str();
  // The upper bound, 1 << 30 or 1,073,741,824, fits an int, and so do the running total and the
  // difference taken from it in RunListen.
  command->add_option("-c,--count", options.count, "Stop after N datagrams (0: no limit)")
      ->type_name("N")
      ->check(CLI::Range(0, 1 << 30))
      ->capture_default_str();
  command
      ->add_option("-d,--duration", options.duration, "Stop after this many seconds (0: no limit)")
      ->check(CLI::Range(0.0, 1e7))
      ->capture_default_str();
  command->add_flag("-j,--json", options.json, "One JSON object per datagram and line");
  AddValueOptions(*command, options.display);
  AddPcapOption(*command, options.pcap);
  SetFooter(*command,
            "Each datagram is shown with its sender, its destination, the interface it came in "
            "on and, when the library accepts it, the members it carried; a refused one with "
            "the library's reason (its result code, what it means and the library's log "
            "messages). A datagram longer than " +
                std::to_string(kZrMaxDatagram) + " bytes is refused. --port " +
                std::to_string(kZrDevicePort) +
                " shows the requests that devices would receive. Stops on SIGINT or SIGTERM, with "
                "exit status 130 "
                "or 143.");
  // Parsing only stores the command in selected; listening starts when the caller runs it, after
  // the options have been read.
  command->callback([&selected] { selected = [] { return RunListen(options); }; });
}

}  // namespace zrtool
