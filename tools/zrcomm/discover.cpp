// zrcomm discover: ask every device for its information and list each
// device once.
#include <arpa/inet.h>
#include <unistd.h>
#include <zrcomm/zrcomm.h>

#include <algorithm>
#include <deque>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <unordered_map>

#include "broadcast.h"
#include "cli.h"
#include "clock.h"
#include "compose.h"
#include "datagram_judge.h"
#include "field_value.h"
#include "hex.h"
#include "layout.h"
#include "library_log.h"
#include "record_json.h"
#include "roles.h"
#include "signals.h"
#include "table.h"

namespace zrtool {

namespace {

struct DiscoverOptions {
  int port = kDefaultReceivePort;
  double timeout = 3.0;
  int retries = 2;
  std::vector<std::string> interfaces;
  // Empty selects broadcasting; an address selects unicast to that one device.
  std::string to;
  bool json = false;
  // -1 means that --expect was not given; the option's range starts at 0, so it cannot be entered.
  int expect = -1;
  int receiveBuffer = 4 << 20;
  std::string pcap;
};

// Retries follow the first send after growing, jittered intervals, so that
// hosts that start together do not keep colliding.
constexpr double kFirstRetrySeconds = 0.25;
// With the default two retries, the sends fall at about 0, 0.25 and 0.75 s before jitter.
constexpr double kRetryGrowth = 2.0;
// The first interval of 0.25 s thus lands between 0.1875 and 0.3125 s.
constexpr double kJitter = 0.25;  // each interval is scaled by 1 +- this
constexpr int kProgressMilliseconds = 100;

// One way a device answered. The same address seen on two interfaces makes two of these.
struct Reach {
  in_addr address{};
  std::string interface;
};

// reaches is never empty once Handle has returned, since it adds the first one in the call that
// creates the entry; the sort in Print relies on that.
struct Device {
  std::string identity;  // hex of the identity member
  std::vector<Reach> reaches;
  ZrCommRequest record;
  CarriedMembers carried;
};

// Keeps the order of first appearance, which a set would lose; a linear search is enough for the
// few reaches of a device.
void AddOnce(std::vector<std::string>& texts, const std::string& text) {
  if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : ",") + text;
  return joined;
}

// Used in order: construct, Run once, then Print and DeviceCount. Run both sends and receives in
// one loop on the calling thread, so the device list needs no lock. The options are held by
// reference and must outlive the object.
class Discovery {
 public:
  // Opens the socket and the packet log and composes the request, so a bad setup throws before
  // anything is sent. Interfaces are chosen only without --to.
  explicit Discovery(const DiscoverOptions& options)
      : options_(options), socket_(static_cast<uint16_t>(options.port)) {
    socket_.EnableBroadcast();
    socket_.RequestReceiveBuffer(options.receiveBuffer);
    packets_.Open(options.pcap);
    identityRow_ = ZrFindField(kIdentityFieldId);
    if (options.to.empty()) {
      interfaces_ = ChooseInterfaces(options.interfaces);
      if (interfaces_.empty()) {
        throw ToolError(
            "no IPv4 interface is up and can broadcast; name one with --interface, or ask one "
            "device with --to");
      }
    } else {
      // Exists only with --to; Send takes a null unicast_ as the sign to broadcast.
      unicast_ = std::make_unique<ZrCommSendSocket>();
    }
    ZrCommRequest request;
    request.type = kInformationType;
    // Composed once: these bytes go out in every broadcast, stand for the request in the packet
    // log and let Handle recognise the request when it comes back.
    datagram_ = ComposeRequest(request);
    requestRecord_ = request;
  }

  // Each pass does whatever is due, then sleeps in Receive until the next thing is due or a
  // datagram arrives. The deadline or a stop request ends the loop, even with sends left.
  void Run() {
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = After(options_.timeout);
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> jitter(1.0 - kJitter, 1.0 + kJitter);

    Clock::time_point nextSend = start;
    int sendsLeft = 1 + options_.retries;
    double interval = kFirstRetrySeconds;
    const bool progress = isatty(STDERR_FILENO) != 0;
    Clock::time_point nextProgress = start;

    while (!StopRequested()) {
      const Clock::time_point now = Clock::now();
      // Tested before the deadline, so even --timeout 0 sends the request once.
      if (sendsLeft > 0 && now >= nextSend) {
        Send();
        --sendsLeft;
        // Counted from now instead of from the planned time, so a late pass does not make the next
        // sends bunch up.
        nextSend = now + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(interval * jitter(random)));
        // The plain interval grows, not the jittered one, so the random deviations do not
        // multiply.
        interval *= kRetryGrowth;
      }
      if (now >= deadline) break;
      if (progress && now >= nextProgress) {
        ShowProgress(deadline);
        nextProgress = now + std::chrono::milliseconds(kProgressMilliseconds);
      }
      // The earliest of the three times wins: with 2 s to the deadline, a retry due in 400 ms and
      // progress due in 80 ms, Receive waits 80 ms. Sends that are used up no longer wake the
      // loop.
      Clock::time_point wake = deadline;
      if (sendsLeft > 0) wake = std::min(wake, nextSend);
      if (progress) wake = std::min(wake, nextProgress);
      ReceivedDatagram datagram;
      if (socket_.Receive(MillisecondsUntil(wake), datagram)) Handle(datagram);
    }
    // Returns to the start of the line and erases it, so the last progress text does not stay in
    // front of what follows.
    if (progress) std::cerr << "\r\033[K" << std::flush;
  }

  // Sorts pointers, so no record is copied and the positions that index_ holds stay right.
  void Print(std::ostream& out) const {
    std::vector<const Device*> sorted;
    for (const Device& device : devices_) sorted.push_back(&device);
    std::sort(sorted.begin(), sorted.end(), [](const Device* a, const Device* b) {
      return ntohl(a->reaches.front().address.s_addr) < ntohl(b->reaches.front().address.s_addr);
    });
    if (options_.json) {
      for (const Device* device : sorted) {
        Json line = Json::object();
        line["addresses"] = Json::array();
        for (const Reach& reach : device->reaches) {
          line["addresses"].push_back(
              Json{{"address", AddressText(reach.address)}, {"interface", reach.interface}});
        }
        line["record"] = RecordJson(device->record, device->carried);
        out << line.dump() << "\n";
      }
      return;
    }
    const std::vector<const ZrFieldInfo*> columns = BodyRows(kInformationType);
    std::vector<std::string> headings{"address", "interface"};
    for (const ZrFieldInfo* row : columns) headings.push_back(row->member);
    Table table(headings);
    for (const Device* device : sorted) {
      std::vector<std::string> addresses;
      std::vector<std::string> interfaces;
      for (const Reach& reach : device->reaches) {
        // Addresses and interfaces are reduced separately, so the table does not show which
        // belonged together; the JSON form keeps the pairs.
        AddOnce(addresses, AddressText(reach.address));
        AddOnce(interfaces, reach.interface);
      }
      std::vector<std::string> cells{Joined(addresses), Joined(interfaces)};
      for (const ZrFieldInfo* row : columns) {
        // Follows the same columns vector as the headings, which keeps each cell under its own
        // heading.
        cells.push_back(MemberCellText(*row, row->In(device->record)));
      }
      table.AddRow(cells);
    }
    table.Print(out);
  }

  size_t DeviceCount() const { return devices_.size(); }

 private:
  // Sends the request once, by broadcast or unicast. A unicast failure throws and ends the run, on
  // a retry as well as on the first send.
  void Send() {
    if (unicast_ == nullptr) {
      BroadcastOnEach(socket_, interfaces_, datagram_, packets_);
      return;
    }
    // Works on a copy, so the stored request stays without a destination. snprintf bounds the text
    // to dstAddr and terminates it.
    ZrCommRequest request = requestRecord_;
    std::snprintf(request.dstAddr, sizeof request.dstAddr, "%s", options_.to.c_str());
    // Spans just the library call, and is stopped before the result is tested so that the log
    // lines can go into the error.
    LibraryLogCapture capture;
    const int32_t rc = unicast_->UnicastSend(request);
    const std::vector<std::string> log = capture.Stop();
    if (rc != 0) {
      throw ToolError("the library could not send the request to " + options_.to +
                      (log.empty() ? "" : ": " + JoinMessages(log)));
    }
    in_addr destination{};
    inet_pton(AF_INET, options_.to.c_str(), &destination);
    // Recorded after the send, because before the first one the unicast socket has no port to look
    // up.
    packets_.Record(RouteSource(destination), UnicastSourcePort(), destination, kZrDevicePort,
                    datagram_);
  }

  // The library's unicast socket is private; its port, which the system
  // chose at the first send, is found among the process's sockets, so that
  // a capture shows the real one.
  uint16_t UnicastSourcePort() const { return OtherBoundUdpPort(socket_.Port()); }

  // A datagram passes through four steps: it is recorded, dropped if it is the request itself,
  // judged by the library, and merged into the device with its identity. Recording comes first, so
  // dropped and refused datagrams are in the packet log too.
  void Handle(const ReceivedDatagram& datagram) {
    packets_.Record(datagram.from.sin_addr, ntohs(datagram.from.sin_port), datagram.to,
                    socket_.Port(), datagram.bytes);
    // Compares the bytes alone, so the same request sent by another host is dropped here as well,
    // without a note.
    if (datagram.bytes == datagram_) return;  // our own request, looped back
    Judgement judgement;
    const std::string from =
        AddressText(datagram.from.sin_addr) + ":" + std::to_string(ntohs(datagram.from.sin_port));
    if (!judge_.Judge(datagram.bytes, judgement)) {
      Note("refused a datagram from " + from + ": " + judgement.reason);
      return;
    }
    const ZrCommRequest& record = judgement.record;
    // The identity must have been in the datagram itself; without this test, a record lacking it
    // would be filed under a value that no device sent. Rows are compared by pointer, as both
    // sides refer to the library's field table.
    const bool identified =
        std::find(judgement.carried.request.begin(), judgement.carried.request.end(),
                  identityRow_) != judgement.carried.request.end();
    if ((record.type != kInformationType && record.type != kInformationReplyType) || !identified) {
      Note("ignored a datagram of type " + std::to_string(record.type) + " from " + from +
           ": not an information reply");
      return;
    }
    // Takes all memberSize bytes, so a zero byte inside the identity does not shorten the key.
    const std::string identity = ToHex(identityRow_->In(record), identityRow_->memberSize);
    auto found = index_.find(identity);
    if (found == index_.end()) {
      // size() is read before the entry is appended, so it is the new entry's position: 0 for the
      // first device, 1 for the second.
      found = index_.emplace(identity, devices_.size()).first;
      devices_.emplace_back();
      devices_.back().identity = identity;
    }
    Device& device = devices_[found->second];
    // The latest answer replaces the record, while reaches accumulate over all answers.
    device.record = record;
    device.carried = judgement.carried;
    const Reach reach{datagram.from.sin_addr, InterfaceName(datagram.interfaceIndex)};
    // With two retries, a device may answer three times by the same route; this keeps one reach
    // for it. Address and interface must both match.
    const bool known =
        std::any_of(device.reaches.begin(), device.reaches.end(), [&reach](const Reach& other) {
          return other.address.s_addr == reach.address.s_addr && other.interface == reach.interface;
        });
    if (!known) device.reaches.push_back(reach);
  }

  void ShowProgress(Clock::time_point deadline) const {
    std::ostringstream line;
    // Each call overwrites the line before it. Dividing by 1000.0 keeps the fraction, so 1500 ms
    // shows as 1.5 s.
    line << "\r\033[K" << devices_.size() << (devices_.size() == 1 ? " device" : " devices")
         << " found, " << std::fixed << std::setprecision(1) << MillisecondsUntil(deadline) / 1000.0
         << " s left";
    std::cerr << line.str() << std::flush;
  }

  // Erases the progress line first, so that the message does not run into it; the next
  // ShowProgress draws it again below.
  static void Note(const std::string& text) {
    const bool progress = isatty(STDERR_FILENO) != 0;
    std::cerr << (progress ? "\r\033[K" : "") << "zrcomm discover: " << text << "\n";
  }

  const DiscoverOptions& options_;
  UdpSocket socket_;
  PacketLog packets_;
  std::vector<LocalAddress> interfaces_;
  std::unique_ptr<ZrCommSendSocket> unicast_;
  ZrCommRequest requestRecord_;
  std::vector<unsigned char> datagram_;
  const ZrFieldInfo* identityRow_ = nullptr;
  DatagramJudge judge_;
  // A deque, so that a burst of new devices never moves the records held.
  std::deque<Device> devices_;
  // Holds positions, which stay valid because devices_ is only ever appended to.
  std::unordered_map<std::string, size_t> index_;  // identity -> devices_ entry
};

// An interrupted run still prints the devices found so far, as a stop request merely ends the loop
// in Run.
int RunDiscover(const DiscoverOptions& options) {
  StopOnSignals();
  auto discovery = std::make_unique<Discovery>(options);
  discovery->Run();
  discovery->Print(std::cout);
  // Flushed so that the list comes before the message on standard error when both go to the same
  // place.
  std::cout.flush();
  // The sign is tested first, because -1 cast to size_t would exceed any count.
  if (options.expect >= 0 && discovery->DeviceCount() < static_cast<size_t>(options.expect)) {
    std::cerr << "zrcomm discover: " << discovery->DeviceCount() << " of the " << options.expect
              << " devices expected answered\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

void AddDiscoverCommand(CLI::App& app, Command& selected) {
  // Static, since the stored command reads it after this function has returned.
  static DiscoverOptions options;
  CLI::App* command = app.add_subcommand(
      "discover", "Broadcast an information request (type 6) and list every device that answers");
  command
      ->add_option("-p,--port", options.port,
                   "UDP port on which replies are received; a firewall must let it in")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  command
      ->add_option("-t,--timeout", options.timeout, "Seconds to collect replies; a hard deadline")
      ->check(CLI::Range(0.0, 3600.0))
      ->capture_default_str();
  command
      ->add_option("-r,--retries", options.retries,
                   "Times the request is sent again, at growing jittered intervals, "
                   "within the timeout")
      ->check(CLI::Range(0, 20))
      ->capture_default_str();
  CLI::Option* interface =
      command
          ->add_option("-i,--interface", options.interfaces,
                       "Broadcast only on this interface (a name or one of its addresses); "
                       "repeatable. Default: every IPv4 interface that is up and can broadcast")
          ->check(kInterfaceName);
  command->add_option("--to", options.to, "Ask only the device at this IPv4 address (unicast)")
      ->check(kIPv4Address)
      ->excludes(interface);
  command->add_flag("-j,--json", options.json,
                    "One JSON object per device and line: {\"addresses\": [...], \"record\": "
                    "{...}}");
  command
      ->add_option("-e,--expect", options.expect,
                   "Exit with status 1 when fewer than N devices answered")
      ->type_name("N")
      ->check(CLI::Range(0, 1 << 24));
  command
      ->add_option("--receive-buffer", options.receiveBuffer,
                   "Bytes of socket receive buffer to ask for, so that a burst of replies "
                   "is not dropped")
      ->check(CLI::Range(4096, 1 << 30))
      ->capture_default_str();
  AddPcapOption(*command, options.pcap);
  SetFooter(*command,
            "The request goes to UDP port 19999: by default to 255.255.255.255 out of every IPv4 "
            "interface that is up and can broadcast, from that interface's address. Devices "
            "reply to the receiving port (--port, default 19998), which a firewall must let "
            "in. Each device is listed once, by its identity (field14), with every address it "
            "answered from; the table shows the address, the interface the reply came in on and "
            "the information body's members. While it waits, and standard error is a terminal, "
            "a live count of devices and the time left is shown. Exit status 0 whatever was "
            "found; 1 with --expect N when fewer than N devices answered.");
  command->callback([&selected] { selected = [] { return RunDiscover(options); }; });
}

}  // namespace zrtool
