// Collects bursts of replies two ways, in turn on identical bursts: with the
// discovery layer (ZrDiscovery on a ZrEndpoint, which takes the datagrams
// in batches with recvmmsg) and with a raw collector that takes one
// datagram per poll + recvfrom, decodes it with the core codec and keeps
// each device by its identity, as a program written on the core alone does.
//
// Each burst is the answer of `zrcomm simulate --devices N --spread 0` to
// one information request broadcast from this host (bench/discovery_burst.sh
// runs both in private network namespaces). Two modes, each round running
// both collectors, the first of them alternating from round to round:
//
//   queued  the request goes out, the whole burst is left to arrive in the
//           receive buffer (and the caches are emptied of it), and then the
//           collector is timed taking it: the rate of the collector itself,
//           which batching is for;
//   live    the collector is timed from the request to the last reply, with
//           1 MiB of receive buffer: what a program sees, paced by the
//           sender, and whether it keeps up and keeps every reply.
//
// Prints a table of medians and writes them, per mode, as a row that
// bench/ratio_table.cpp reads: time per reply of each collector, the rate
// ratio (discovery rate / raw rate), CPU time per reply, and the fewest
// devices kept in any burst.
//
//   zrcomm_discovery_burst REPLY_PORT DEVICES ROUNDS RESULTS.json [queued|live]
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "ratio_rows.h"
#include "zrcomm/datagram.h"
#include "zrcomm/discovery.h"
#include "zrcomm/endpoint.h"
#include "zrcomm/udppacket.h"

namespace {

// The whole burst must fit while it waits to be taken: 10,000 replies of
// about 700 bytes take some 20 MiB of socket memory.
constexpr int kQueuedBuffer = 64 << 20;
constexpr int kLiveBuffer = 1 << 20;  // what the core's receive socket asks for
// A collector that has waited this long without a datagram has all it gets.
constexpr int kQuietMs = 500;
constexpr int kLimitMs = 30000;

enum class Mode { kQueued, kLive };

int64_t Nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
int64_t WallNs() {
  return Nanoseconds(CLOCK_MONOTONIC);
}
int64_t CpuNs() {
  return Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
}

// Socket memory that the datagrams waiting for `port` hold, read from
// /proc/net/udp: the same for both collectors, whatever descriptor each
// waits on (an endpoint on a shared port waits on an epoll descriptor).
uint64_t QueuedBytes(int port) {
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // the heading
  uint64_t queued = 0;
  while (std::getline(table, line)) {
    unsigned localPort = 0;
    unsigned long long txQueue = 0;
    unsigned long long rxQueue = 0;
    if (std::sscanf(line.c_str(), " %*u: %*x:%x %*x:%*x %*x %llx:%llx", &localPort, &txQueue,
                    &rxQueue) == 3 &&
        static_cast<int>(localPort) == port) {
      queued += rxQueue;
    }
  }
  return queued;
}

volatile unsigned evictionSink;  // keeps the reads of EvictCaches

// Reads far more memory than the last level cache holds, so that a burst
// waits in memory for every collector alike: whether the machine's other
// work had left some of it in a cache made rounds of the same collector
// differ by half.
void EvictCaches() {
  static std::vector<unsigned char> spill(256u << 20, 1);
  unsigned sum = 0;
  for (size_t i = 0; i < spill.size(); i += 64) sum += ++spill[i];
  evictionSink = sum;
}

// Waits until the burst has stopped growing in the receive queue, then
// leaves it in memory alone: the same for both collectors, and outside the
// time measured.
void AwaitWholeBurst(int port) {
  uint64_t last = 0;
  int steady = 0;
  for (int waited = 0; waited < 10000 && steady < 5; waited += 20) {
    usleep(20000);
    const uint64_t now = QueuedBytes(port);
    steady = now != 0 && now == last ? steady + 1 : 0;
    last = now;
  }
  EvictCaches();
}

struct Burst {
  int64_t received = 0;  // datagrams taken
  int64_t kept = 0;      // distinct devices
  int64_t bytes = 0;     // of the datagrams taken, counted by the raw collector
  int64_t wallNs = 0;    // from the start of the timing to the last new device
  // Of this process from the start of the timing to the end of the
  // collection; a collector that waits for more spends no CPU on it.
  int64_t cpuNs = 0;
  // Heap that the collector holds at the end beyond what it held before
  // its first device: what it keeps per device, divided by those kept.
  int64_t heapBytes = 0;
  bool ok = true;
};

int64_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// The discovery layer, as a host program uses it.
Burst WithDiscovery(Mode mode, int port, int devices) {
  Burst burst;
  ZrEndpoint endpoint;
  ZrEndpointOptions endpointOptions;
  endpointOptions.port = port;
  endpointOptions.receiveBufferBytes = mode == Mode::kQueued ? kQueuedBuffer : kLiveBuffer;
  if (ZrStatus opened = endpoint.Open(endpointOptions); !opened) {
    std::fprintf(stderr, "discovery_burst: %s\n", opened.reason.c_str());
    burst.ok = false;
    return burst;
  }
  ZrDiscoveryOptions options;
  options.timeoutMs = kLimitMs;
  options.retry.retries = 0;  // a second request would start a second burst
  options.expect = devices;
  int64_t lastNs = 0;
  // Stamped per new device, as the raw collector stamps each device; each
  // reply of a burst comes from a device of its own.
  options.onDevice = [&lastNs](const ZrDevice&) { lastNs = WallNs(); };
  // The endpoint's batch of receive buffers is made by its first receive:
  // made here, it is not counted as what the devices take.
  if (ZrReceived first = endpoint.ReceiveEach(0, 64, [](const ZrArrival&) {}); !first) {
    std::fprintf(stderr, "discovery_burst: %s\n", first.status.reason.c_str());
    burst.ok = false;
    return burst;
  }
  const int64_t heapBefore = HeapInUse();
  ZrDiscovery discovery(endpoint, options);
  int64_t startNs = WallNs();
  int64_t startCpuNs = CpuNs();
  ZrStatus status = discovery.Start();
  if (status && mode == Mode::kQueued) {
    AwaitWholeBurst(port);
    startNs = WallNs();
    startCpuNs = CpuNs();
  }
  if (status) status = discovery.Run();
  burst.cpuNs = CpuNs() - startCpuNs;
  if (!status) {
    std::fprintf(stderr, "discovery_burst: %s\n", status.reason.c_str());
    burst.ok = false;
  }
  burst.received = discovery.DatagramsReceived();
  burst.kept = static_cast<int64_t>(discovery.Devices().size());
  burst.heapBytes = HeapInUse() - heapBefore;
  burst.wallNs = lastNs > startNs ? lastNs - startNs : 0;
  return burst;
}

// One datagram per poll + recvfrom, decoded and kept by identity.
class RawCollector {
 public:
  explicit RawCollector(int port, int receiveBuffer)
      : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)),
        buffer_(new unsigned char[kZrMaxDatagram]),
        parser_(new UDPUnpacket) {
    if (fd_ < 0) return;
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawCollector() {
    if (fd_ >= 0) close(fd_);
  }
  RawCollector(const RawCollector&) = delete;
  RawCollector& operator=(const RawCollector&) = delete;

  int Descriptor() const { return fd_; }

  bool Broadcast(const std::vector<unsigned char>& request) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(kZrDevicePort));
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    return sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(request.size());
  }

  // Takes replies until `devices` are kept or none came for kQuietMs;
  // `lastNs` is the time of the last new device.
  void Collect(int devices, int64_t deadlineNs, Burst& burst, int64_t& lastNs) {
    const unsigned identitySize = sizeof(ZrCommRequest::field14);
    while (static_cast<int64_t>(devices_.size()) < devices && WallNs() < deadlineNs) {
      pollfd waiter{fd_, POLLIN, 0};
      if (poll(&waiter, 1, kQuietMs) <= 0) break;
      sockaddr_in from{};
      socklen_t fromSize = sizeof from;
      const ssize_t size = recvfrom(fd_, buffer_.get(), kZrMaxDatagram, 0,
                                    reinterpret_cast<sockaddr*>(&from), &fromSize);
      if (size < 0) continue;
      ++burst.received;
      burst.bytes += size;
      if (parser_->UDPUnpacketParse(buffer_.get(), static_cast<int>(size)) != kOk) continue;
      parser_->UDPUnpacketGet(scratch_);
      if (scratch_.type != 6 && scratch_.type != 18) continue;
      std::string identity(reinterpret_cast<const char*>(scratch_.field14), identitySize);
      const auto found = index_.find(identity);
      if (found == index_.end()) {
        index_.emplace(std::move(identity), devices_.size());
        devices_.push_back(scratch_);
        lastNs = WallNs();
      } else {
        devices_[found->second] = scratch_;
      }
    }
    burst.kept = static_cast<int64_t>(devices_.size());
  }

 private:
  int fd_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::unique_ptr<UDPUnpacket> parser_;
  ZrCommRequest scratch_;
  std::deque<ZrCommRequest> devices_;
  std::unordered_map<std::string, size_t> index_;
};

Burst WithRaw(Mode mode, int port, int devices, const std::vector<unsigned char>& request) {
  Burst burst;
  RawCollector collector(port, mode == Mode::kQueued ? kQueuedBuffer : kLiveBuffer);
  if (collector.Descriptor() < 0) {
    std::fprintf(stderr, "discovery_burst: cannot bind UDP port %d\n", port);
    burst.ok = false;
    return burst;
  }
  int64_t startNs = WallNs();
  int64_t startCpuNs = CpuNs();
  if (!collector.Broadcast(request)) {
    std::fprintf(stderr, "discovery_burst: the raw collector cannot broadcast\n");
    burst.ok = false;
    return burst;
  }
  if (mode == Mode::kQueued) {
    AwaitWholeBurst(port);
    startNs = WallNs();
    startCpuNs = CpuNs();
  }
  int64_t lastNs = 0;
  collector.Collect(devices, startNs + int64_t{kLimitMs} * 1000000, burst, lastNs);
  burst.cpuNs = CpuNs() - startCpuNs;
  burst.wallNs = lastNs > startNs ? lastNs - startNs : 0;
  return burst;
}

using zrbench::Median;

struct Summary {
  double nsPerReply = 0;  // median over the bursts
  double cpuNsPerReply = 0;
  int64_t fewestKept = 0;
  int64_t fewestReceived = 0;
  double bytesPerReply = 0;
  double heapPerDevice = 0;  // median over the bursts
};

// Wall time per reply kept.
double PerReply(const Burst& burst) {
  return static_cast<double>(burst.wallNs) / static_cast<double>(std::max<int64_t>(burst.kept, 1));
}

Summary Summarize(const std::vector<Burst>& bursts) {
  Summary summary;
  std::vector<double> wall;
  std::vector<double> cpu;
  std::vector<double> heap;
  summary.fewestKept = bursts.empty() ? 0 : bursts.front().kept;
  summary.fewestReceived = bursts.empty() ? 0 : bursts.front().received;
  for (const Burst& burst : bursts) {
    const double replies = static_cast<double>(std::max<int64_t>(burst.kept, 1));
    wall.push_back(PerReply(burst));
    cpu.push_back(static_cast<double>(burst.cpuNs) / replies);
    heap.push_back(static_cast<double>(burst.heapBytes) / replies);
    summary.fewestKept = std::min(summary.fewestKept, burst.kept);
    summary.fewestReceived = std::min(summary.fewestReceived, burst.received);
  }
  int64_t bytes = 0;
  int64_t received = 0;
  for (const Burst& burst : bursts) {
    bytes += burst.bytes;
    received += burst.received;
  }
  summary.bytesPerReply = received > 0 ? static_cast<double>(bytes) / received : 0;
  summary.nsPerReply = Median(wall);
  summary.cpuNsPerReply = Median(cpu);
  summary.heapPerDevice = Median(heap);
  return summary;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr,
                 "usage: zrcomm_discovery_burst REPLY_PORT DEVICES ROUNDS RESULTS.json "
                 "[queued|live]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int devices = std::atoi(argv[2]);
  const int rounds = std::atoi(argv[3]);
  if (port < 1 || port > 65535 || devices < 1 || rounds < 1 || rounds > 100) {
    std::fprintf(stderr, "discovery_burst: a port, a device count and 1 to 100 rounds\n");
    return 2;
  }
  ZrCommRequest information;
  information.type = 6;
  std::vector<unsigned char> request;
  if (!ZrComposeDatagram(information, &request)) return 1;

  nlohmann::json rows = nlohmann::json::array();
  std::printf(
      "Reply bursts of %d devices, %d rounds, each collector in turn on identical bursts;\n"
      "medians per reply; kept: the fewest devices kept in any burst\n",
      devices, rounds);
  std::printf("%-7s %-10s %10s %12s %12s %16s\n", "mode", "collector", "time/reply", "replies/s",
              "CPU/reply", "kept (fewest)");
  bool allOk = true;
  const std::string only = argc == 6 ? argv[5] : "";
  for (const Mode mode : {Mode::kQueued, Mode::kLive}) {
    if (!only.empty() && only != (mode == Mode::kQueued ? "queued" : "live")) continue;
    std::vector<Burst> discovery;
    std::vector<Burst> raw;
    for (int round = 0; round < rounds; ++round) {
      // Alternating which goes first, so that neither always meets the
      // machine in the state the other leaves it in.
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == (round % 2 == 0)) {
          discovery.push_back(WithDiscovery(mode, port, devices));
          allOk = allOk && discovery.back().ok;
        } else {
          raw.push_back(WithRaw(mode, port, devices, request));
          allOk = allOk && raw.back().ok;
        }
        usleep(200000);  // replies still in flight are dropped with the socket
      }
    }
    const Summary ours = Summarize(discovery);
    const Summary theirs = Summarize(raw);
    const char* modeName = mode == Mode::kQueued ? "queued" : "live";
    for (const auto& [name, summary] : {std::pair{"discovery", ours}, std::pair{"raw", theirs}}) {
      char kept[32];
      std::snprintf(kept, sizeof kept, "%lld / %d", static_cast<long long>(summary.fewestKept),
                    devices);
      std::printf("%-7s %-10s %8.0f ns %12.0f %9.0f ns %16s\n", modeName, name, summary.nsPerReply,
                  summary.nsPerReply > 0 ? 1e9 / summary.nsPerReply : 0, summary.cpuNsPerReply,
                  kept);
    }
    const double ratio = ours.nsPerReply > 0 ? theirs.nsPerReply / ours.nsPerReply : 0;
    std::printf("%-7s rate ratio (discovery / raw) %.2f\n", modeName, ratio);
    // Only the queued mode measures the collectors themselves, and it alone
    // carries the goal in the ratio table; the paced one is led by the sender.
    const std::string name = std::string(mode == Mode::kQueued ? "burst" : "paced") +
                             ":discovery_" + std::to_string(devices);
    const nlohmann::json figures = {{"bytes", theirs.bytesPerReply},
                                    {"library_ns", ours.nsPerReply},
                                    {"raw_ns", theirs.nsPerReply},
                                    {"library_cpu_ns", ours.cpuNsPerReply},
                                    {"raw_cpu_ns", theirs.cpuNsPerReply},
                                    {"library_kept", ours.fewestKept},
                                    {"bytes_per_device", ours.heapPerDevice},
                                    {"raw_kept", theirs.fewestKept},
                                    {"expected", devices}};
    if (mode == Mode::kQueued) {
      // The rate ratio of each round (the two collectors on bursts in
      // turn), its median and spread.
      std::vector<double> oursPerReply;
      std::vector<double> theirsPerReply;
      for (const Burst& burst : discovery) oursPerReply.push_back(PerReply(burst));
      for (const Burst& burst : raw) theirsPerReply.push_back(PerReply(burst));
      zrbench::AppendRatioRows(rows, name, oursPerReply, theirsPerReply, true, figures);
    } else {
      // Paced by the sender, both rates are the sender's pace: their ratio
      // says nothing of the collectors (it is 1 but for the sender's
      // jitter), so this row is no ratio row; it tells what was kept.
      nlohmann::json row = figures;
      row["name"] = name;
      row["run_name"] = name;
      row["run_type"] = "iteration";
      row["family_index"] = rows.size();
      row["per_family_instance_index"] = 0;
      row["iterations"] = rounds;
      row["real_time"] = ours.nsPerReply;
      row["time_unit"] = "ns";
      rows.push_back(std::move(row));
    }
  }
  std::ofstream out(argv[4]);
  out << nlohmann::json{{"benchmarks", rows}}.dump(2) << "\n";
  return allOk && out ? 0 : 1;
}
