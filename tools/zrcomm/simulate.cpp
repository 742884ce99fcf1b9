// zrcomm simulate: devices that answer information requests and apply
// network settings, each from an address of its own.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zrcomm/zrcomm.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <queue>
#include <random>
#include <unordered_map>

#include "cli.h"
#include "clock.h"
#include "datagram_judge.h"
#include "field_value.h"
#include "hex.h"
#include "interfaces.h"
#include "record_json.h"
#include "roles.h"
#include "signals.h"
#include "simulated_device.h"
#include "table.h"
#include "udp_socket.h"

namespace zrtool {

namespace {

// Filled by the command line parser, which enforces the ranges. Zero has a special meaning in two
// members: a duration of 0 runs without a time limit, and a seed of 0 is replaced by a random one
// before the simulator is built.
struct SimulateOptions {
  int devices = 1;
  std::string base = "127.0.1.1";
  int replyPort = kDefaultReceivePort;
  int spread = 100;
  double duration = 0;
  unsigned seed = 0;
  bool json = false;
};

// One answer waiting for its moment. It holds the device's index in devices_ and not the reply's
// bytes, which are fetched from the device only when the answer is sent.
struct PendingReply {
  Clock::time_point due;
  size_t device;
  sockaddr_in requester;
  bool operator>(const PendingReply& other) const { return due > other.due; }
};

void Log(const std::string& text) {
  std::cerr << TimeOfDay() << " zrcomm simulate: " << text << "\n";
}

// Fails early, with advice, when an address is not one of this host's:
// replies could not be sent from it.
void RequireLocal(in_addr address) {
  // The port stays 0 in the zeroed address below, so the system picks a free one and the probe
  // tests only the address, without competing for the device port.
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) throw ToolError(std::string("cannot open a UDP socket: ") + strerror(errno));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr = address;
  const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  // Saved before close, which may overwrite errno and so spoil the reason given in the message.
  const int error = errno;
  close(probe);
  if (!bound) {
    throw ToolError(AddressText(address) + " is not an address of this host (" + strerror(error) +
                    "): use a --base whose range the host has, such as 127.0.1.1 on loopback, "
                    "or add the addresses to an interface first");
  }
}

// Serves all devices from one socket in one loop: Run waits for a datagram or the next due reply,
// Handle judges what arrived and either queues replies or changes a device, and SendDue empties
// the queue as replies fall due. Nothing here is locked, so the methods belong on one thread.
class Simulator {
 public:
  // Keeps a reference to the options, which must outlive the simulator. The generator is seeded
  // here, so a seed of 0 has to be replaced beforehand.
  explicit Simulator(const SimulateOptions& options)
      : options_(options), socket_(static_cast<uint16_t>(kZrDevicePort)), random_(options.seed) {
    socket_.RequestReceiveBuffer(1 << 20);
    in_addr base{};
    inet_pton(AF_INET, options.base.c_str(), &base);
    const uint64_t first = ntohl(base.s_addr);
    if (first + static_cast<uint64_t>(options.devices) - 1 > 0xFFFFFFFFu) {
      throw ToolError("the addresses from " + options.base + " run out before " +
                      std::to_string(options.devices) + " devices");
    }
    for (int i = 0; i < options.devices; ++i) {
      in_addr address{};
      address.s_addr = htonl(static_cast<uint32_t>(first + static_cast<uint64_t>(i)));
      RequireLocal(address);
      // The size before the insertion is the index the new device is about to get, so these two
      // lines must keep their order. The key stays in network byte order, as do the lookups in
      // Reached.
      byAddress_[address.s_addr] = devices_.size();
      devices_.emplace_back(address, i + 1);
    }
    // Read once at the start: a broadcast address that the host gains later is not recognised by
    // IsBroadcast.
    for (const LocalAddress& local : ListLocalAddresses()) {
      if (local.canBroadcast && local.broadcast.s_addr != 0) broadcasts_.push_back(local.broadcast);
    }
  }

  void PrintDevices(std::ostream& out) {
    if (options_.json) {
      for (SimulatedDevice& device : devices_) {
        const std::vector<unsigned char>& reply = device.Reply();
        // The composed reply is walked like a received datagram to find which members it carries,
        // and RecordJson is given that set along with the device's state.
        Json line{{"address", AddressText(device.Address())},
                  {"record", RecordJson(device.State(),
                                        MembersCarried(WalkDatagram(reply.data(), reply.size())))}};
        out << line.dump() << "\n";
      }
    } else {
      const ZrFieldInfo* identity = ZrFindField(kIdentityFieldId);
      Table table({"address", identity->member, "field11", "field13"});
      for (const SimulatedDevice& device : devices_) {
        table.AddRow({AddressText(device.Address()),
                      MemberCellText(*identity, identity->In(device.State())),
                      device.State().field11, device.State().field13});
      }
      table.Print(out);
    }
    // Pushes the list out before Run starts waiting, so that a program reading it through a pipe
    // need not wait for the simulator to end.
    out.flush();
  }

  void Run() {
    // Compose every reply before the first request, so that a burst goes out
    // at the socket's pace rather than the encoder's.
    for (SimulatedDevice& device : devices_) device.Reply();
    Log(std::to_string(devices_.size()) + " devices from " + options_.base +
        " answer on UDP port " + std::to_string(kZrDevicePort) + ", replying to port " +
        std::to_string(options_.replyPort) + " within " + std::to_string(options_.spread) + " ms");
    // Has a meaning only with a positive duration; both uses below test for that first.
    const Clock::time_point end = After(options_.duration);
    while (!StopRequested()) {
      const Clock::time_point now = Clock::now();
      if (options_.duration > 0 && now >= end) break;
      // Sending comes before the wake time is worked out, so whatever is left at the top of the
      // queue is due later than `now`.
      SendDue(now);
      // The wait ends at the earliest of the limit and the next reply. With 10 s left and a reply
      // due in 40 ms it lasts about 40 ms; with no duration and an empty queue it lasts up to an
      // hour, after which the loop merely goes round again.
      Clock::time_point wake = options_.duration > 0 ? end : now + std::chrono::hours(1);
      if (!pending_.empty()) wake = std::min(wake, pending_.top().due);
      ReceivedDatagram datagram;
      // Without a datagram the loop turns again, which is how replies that came due during the
      // wait get sent.
      if (socket_.Receive(MillisecondsUntil(wake), datagram)) Handle(datagram);
    }
    Log("stopped after " + std::to_string(requests_) + " requests and " + std::to_string(replies_) +
        " replies");
  }

 private:
  bool IsBroadcast(in_addr destination) const {
    if (destination.s_addr == htonl(INADDR_BROADCAST)) return true;
    for (const in_addr& broadcast : broadcasts_) {
      if (broadcast.s_addr == destination.s_addr) return true;
    }
    return false;
  }

  // The devices that a datagram sent to `destination` reaches.
  std::vector<size_t> Reached(in_addr destination) const {
    std::vector<size_t> reached;
    const auto found = byAddress_.find(destination.s_addr);
    // A device's own address wins over a broadcast reading of the same address. A destination that
    // is neither leaves the list empty, and no device reacts.
    if (found != byAddress_.end()) {
      reached.push_back(found->second);
    } else if (IsBroadcast(destination)) {
      for (size_t i = 0; i < devices_.size(); ++i) reached.push_back(i);
    }
    return reached;
  }

  void Handle(const ReceivedDatagram& datagram) {
    const std::string from =
        AddressText(datagram.from.sin_addr) + ":" + std::to_string(ntohs(datagram.from.sin_port));
    const std::string route =
        " to " + AddressText(datagram.to) + " on " + InterfaceName(datagram.interfaceIndex);
    Judgement judgement;
    if (!judge_.Judge(datagram.bytes, judgement)) {
      Log("refused a datagram from " + from + route + ": " + judgement.reason);
      return;
    }
    // Counts each accepted datagram, including those of a type that is ignored below; refused ones
    // have already returned.
    ++requests_;
    const ZrCommRequest& request = judgement.record;
    const std::vector<size_t> reached = Reached(datagram.to);
    if (request.type == kInformationType) {
      // Both ends are included: a spread of 100 gives 0 to 100 ms, and a spread of 0 answers
      // without delay. Each device reached draws once, in index order, so a fixed seed repeats the
      // delays for the same sequence of requests.
      std::uniform_int_distribution<int> delay(0, options_.spread);
      // Read once, so that the delays of all devices count from the same moment.
      const Clock::time_point now = Clock::now();
      for (size_t device : reached) {
        pending_.push(
            PendingReply{now + std::chrono::milliseconds(delay(random_)), device, datagram.from});
      }
      Log("information request from " + from + route + ": " + std::to_string(reached.size()) +
          (reached.size() == 1 ? " device answers" : " devices answer"));
    } else if (request.type == kNetworkSettingType || request.type == kNetworkSettingAltType) {
      // Settings take effect at once and queue no reply; the log line is the only answer.
      ApplySetting(request, judgement.carried, reached, from + route);
    } else {
      Log("ignored a type-" + std::to_string(request.type) + " request from " + from + route);
    }
  }

  // Changes at most one device: the first one reached whose identity the request names. Being
  // reached is not enough, so a broadcast setting leaves the other devices alone.
  void ApplySetting(const ZrCommRequest& request, const CarriedMembers& carried,
                    const std::vector<size_t>& reached, const std::string& origin) {
    const ZrFieldInfo* addressee = ZrFindField(kAddresseeFieldId);
    const std::string target = ToHex(addressee->In(request), addressee->memberSize);
    for (size_t index : reached) {
      SimulatedDevice& device = devices_[index];
      if (!device.IsAddressee(request)) continue;
      const std::vector<std::string> changed = device.Apply(request, carried);
      std::string names;
      // The separator is put before each name but the first, so two names "a" and "b" become "a,
      // b".
      for (const std::string& name : changed) names += (names.empty() ? "" : ", ") + name;
      Log("network setting (type " + std::to_string(request.type) + ") from " + origin + " for " +
          target + ": device " + AddressText(device.Address()) +
          (changed.empty() ? " keeps its settings" : " changed " + names));
      return;
    }
    Log("network setting (type " + std::to_string(request.type) + ") from " + origin + " for " +
        target + ": no device reached has that identity");
  }

  void SendDue(Clock::time_point now) {
    while (!pending_.empty() && pending_.top().due <= now) {
      // Copied, since pop destroys the element that top refers to.
      const PendingReply reply = pending_.top();
      pending_.pop();
      SimulatedDevice& device = devices_[reply.device];
      std::string error;
      // The reply goes to the requester's address but to the configured reply port, whatever port
      // the request came from, and it leaves from the device's own address. A failed send is
      // logged and dropped, not tried again.
      if (socket_.SendFrom(device.Reply(), reply.requester.sin_addr,
                           static_cast<uint16_t>(options_.replyPort), device.Address(), 0,
                           &error)) {
        ++replies_;
      } else {
        Log("cannot reply from " + AddressText(device.Address()) + " to " +
            AddressText(reply.requester.sin_addr) + ": " + error);
      }
    }
  }

  const SimulateOptions& options_;
  UdpSocket socket_;
  std::mt19937 random_;
  std::vector<SimulatedDevice> devices_;
  std::unordered_map<uint32_t, size_t> byAddress_;
  std::vector<in_addr> broadcasts_;
  DatagramJudge judge_;
  // std::greater turns the queue around, so the top is the reply due soonest; the default order
  // would put the latest there and hold up the others.
  std::priority_queue<PendingReply, std::vector<PendingReply>, std::greater<PendingReply>> pending_;
  long requests_ = 0;
  long replies_ = 0;
};

// The order matters: signals are hooked before the setup, the seed is settled before the
// constructor uses it, and the device list is printed before the first request is handled.
int RunSimulate(SimulateOptions& options) {
  StopOnSignals();
  if (options.seed == 0) options.seed = std::random_device{}();
  Simulator simulator(options);
  simulator.PrintDevices(std::cout);
  simulator.Run();
  return kExitOk;
}

}  // namespace

void AddSimulateCommand(CLI::App& app, Command& selected) {
  // Static because the parser writes into it and the command reads it after this function has
  // returned.
  static SimulateOptions options;
  CLI::App* command = app.add_subcommand(
      "simulate",
      "Run simulated devices on UDP port 19999: they answer information requests and apply "
      "network settings addressed to them");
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
                   "UDP port to which replies are sent, at the requester's address")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  command
      ->add_option("--spread", options.spread,
                   "Each device answers after a random delay of up to this many ms")
      ->type_name("MS")
      ->check(CLI::Range(0, 60000))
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
  SetFooter(*command,
            "The devices share one socket on UDP port 19999 and each replies from its own "
            "address (the addresses must belong to this host: 127.0.1.1 and up on loopback, or "
            "addresses added to an interface). Each answers an information request (type 6) "
            "after a random delay within --spread, sending its information record (type 6) "
            "to the requester's address at --reply-port. A network-setting request (type 1 or "
            "14) whose field04 equals a device's field14 changes that device's members of the "
            "request's body. The devices are listed on standard output at the start; each "
            "request is logged on standard error. Stops on SIGINT or SIGTERM, or after "
            "--duration.");
  // Parsing only stores the command in `selected`, for the caller to run later. The inner lambda
  // needs no capture, as the options are static, but `selected` must still exist when the callback
  // fires.
  command->callback([&selected] { selected = [] { return RunSimulate(options); }; });
}

}  // namespace zrtool
