// What sharing the reply port costs the program that holds it: bursts of
// replies collected by a discovery (the holder) while 0, 1, 2 or 4 other
// programs have joined it, each of which counts the devices it sees. The
// holder's CPU time per reply (its relay thread included) against the
// burst with nobody joined, in the same run; and whether every program kept
// every reply.
//
// Each burst is the answer of `zrcomm simulate --devices N --spread MS` to
// one information request broadcast by the holder; bench/shared_port_burst.sh
// runs both in private network namespaces, at a pace that every program
// keeps up with, so that the holder's CPU per reply is the cost of each
// datagram and not of how far behind it happened to fall (a holder behind
// takes bigger batches, each datagram cheaper: at --spread 0 the rounds of
// one case differed by half). The joined programs are
// started before the holder opens the port, and open it once the holder
// has it.
//
//   zrcomm_shared_port_burst REPLY_PORT DEVICES ROUNDS RESULTS.json
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <vector>

#include "ratio_rows.h"
#include "zrcomm/discovery.h"
#include "zrcomm/endpoint.h"

namespace {

// Room for a whole burst waiting, for the holder and for each joined one.
constexpr int kBuffer = 64 << 20;
constexpr int kQuietMs = 1000;   // a joined program that heard nothing this long has all
constexpr int kLimitMs = 30000;  // for one burst
const int kJoined[] = {0, 1, 2, 4};

int64_t Nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A line from `fd` within waitMs, without its newline; empty when none.
std::string ReadLine(int fd, int waitMs) {
  std::string line;
  const int64_t deadline = Nanoseconds(CLOCK_MONOTONIC) + int64_t{waitMs} * 1000000;
  char c = 0;
  while (true) {
    const int64_t left = (deadline - Nanoseconds(CLOCK_MONOTONIC)) / 1000000;
    pollfd waiter{fd, POLLIN, 0};
    if (left <= 0 || poll(&waiter, 1, static_cast<int>(left)) != 1 || read(fd, &c, 1) != 1) {
      return std::string();
    }
    if (c == '\n') return line;
    line += c;
  }
}

// A joined program: waits to be told, opens the port (joining the holder),
// says so, then counts the devices it hears until it has them all or the
// burst is over, and tells how many and how many were dropped for it.
[[noreturn]] void Join(int go, int report, int port, int devices) {
  char told = 0;
  if (read(go, &told, 1) != 1) _exit(1);
  ZrEndpointOptions options;
  options.port = port;
  options.receiveBufferBytes = kBuffer;
  ZrEndpoint endpoint;
  const ZrStatus opened = endpoint.Open(options);
  dprintf(report, "%s\n", opened ? "joined" : opened.reason.c_str());
  if (!opened) _exit(1);
  std::unordered_set<std::string> seen;
  std::vector<ZrArrival> arrivals(64);
  const int64_t start = Nanoseconds(CLOCK_MONOTONIC);
  int64_t last = 0;
  while (static_cast<int>(seen.size()) < devices) {
    const int64_t now = Nanoseconds(CLOCK_MONOTONIC);
    if (now - start > int64_t{kLimitMs} * 1000000) break;
    if (last != 0 && now - last > int64_t{kQuietMs} * 1000000) break;
    const ZrReceived received =
        endpoint.Receive(100, arrivals.data(), static_cast<int>(arrivals.size()));
    if (!received) break;
    const int count = received.count;
    for (int i = 0; i < count; ++i) {
      if (arrivals[static_cast<size_t>(i)].outcome != ZrOutcome::kAccepted) continue;
      const ZrCommRequest& record = arrivals[static_cast<size_t>(i)].record;
      seen.emplace(reinterpret_cast<const char*>(record.field14), sizeof record.field14);
      last = Nanoseconds(CLOCK_MONOTONIC);
    }
  }
  dprintf(report, "%zu %llu\n", seen.size(), static_cast<unsigned long long>(endpoint.Dropped()));
  _exit(0);
}

struct Burst {
  bool ok = true;
  double cpuNsPerReply = 0;
  int64_t fewestKept = 0;  // of every program, the holder included
  int64_t mostDropped = 0;
};

Burst OneBurst(int port, int devices, int joined) {
  Burst burst;
  struct Child {
    pid_t pid;
    int go;
    int report;
  };
  std::vector<Child> children;
  for (int j = 0; j < joined; ++j) {
    int go[2];
    int report[2];
    if (pipe(go) != 0 || pipe(report) != 0) return Burst{false};
    // A program of its own (this executable again), so that the holder's
    // pages are not shared copy-on-write with it: the holder would pay
    // for the copies.
    const pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      close(report[0]);
      const std::string arguments[] = {std::to_string(go[0]), std::to_string(report[1]),
                                       std::to_string(port), std::to_string(devices)};
      execl("/proc/self/exe", "zrcomm_shared_port_burst", "--join", arguments[0].c_str(),
            arguments[1].c_str(), arguments[2].c_str(), arguments[3].c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(go[0]);
    close(report[1]);
    children.push_back({pid, go[1], report[0]});
  }
  {
    ZrEndpointOptions options;
    options.port = port;
    options.receiveBufferBytes = kBuffer;
    ZrEndpoint endpoint;
    ZrStatus status = endpoint.Open(options);
    for (const Child& child : children) {
      [[maybe_unused]] const ssize_t written = write(child.go, "g", 1);
      const std::string said = ReadLine(child.report, 5000);
      if (said != "joined") {
        std::fprintf(stderr, "shared_port_burst: a joined program said: %s\n", said.c_str());
        burst.ok = false;
      }
    }
    ZrDiscoveryOptions discoveryOptions;
    discoveryOptions.timeoutMs = kLimitMs;
    discoveryOptions.retry.retries = 0;  // a second request would start a second burst
    discoveryOptions.expect = devices;
    ZrDiscovery discovery(endpoint, discoveryOptions);
    const int64_t cpuStart = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    if (status) status = discovery.Run();
    if (!status) {
      std::fprintf(stderr, "shared_port_burst: %s\n", status.reason.c_str());
      burst.ok = false;
    }
    burst.fewestKept = static_cast<int64_t>(discovery.Devices().size());
    // Until every joined program has all it gets, the relay may still be
    // passing the last datagrams on; waiting for them costs no CPU.
    for (const Child& child : children) {
      long long kept = 0;
      unsigned long long dropped = 0;
      const std::string said = ReadLine(child.report, kLimitMs + 5000);
      if (std::sscanf(said.c_str(), "%lld %llu", &kept, &dropped) != 2) kept = 0;
      burst.fewestKept = std::min<int64_t>(burst.fewestKept, kept);
      burst.mostDropped = std::max<int64_t>(burst.mostDropped, static_cast<int64_t>(dropped));
    }
    burst.cpuNsPerReply = static_cast<double>(Nanoseconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) /
                          std::max(devices, 1);
  }
  for (const Child& child : children) {
    close(child.go);
    close(child.report);
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
  }
  return burst;
}

using zrbench::Median;

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--join") {
    Join(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: zrcomm_shared_port_burst REPLY_PORT DEVICES ROUNDS RESULTS.json\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int devices = std::atoi(argv[2]);
  const int rounds = std::atoi(argv[3]);
  if (port < 1 || port > 65535 || devices < 1 || rounds < 1 || rounds > 100) {
    std::fprintf(stderr, "shared_port_burst: a port, a device count and 1 to 100 rounds\n");
    return 2;
  }
  constexpr size_t kCases = sizeof kJoined / sizeof kJoined[0];
  std::vector<double> cpu[kCases];
  int64_t fewest[kCases];
  int64_t dropped[kCases] = {};
  std::fill(fewest, fewest + kCases, devices);
  bool allOk = true;
  for (int round = 0; round < rounds; ++round) {
    // Each round starts with another case, so that none always meets the
    // machine in the state another leaves it in.
    for (size_t turn = 0; turn < kCases; ++turn) {
      const size_t c = (turn + static_cast<size_t>(round)) % kCases;
      const Burst burst = OneBurst(port, devices, kJoined[c]);
      allOk = allOk && burst.ok;
      cpu[c].push_back(burst.cpuNsPerReply);
      fewest[c] = std::min(fewest[c], burst.fewestKept);
      dropped[c] = std::max(dropped[c], burst.mostDropped);
      usleep(200000);  // replies still in flight are dropped with the socket
    }
  }
  std::printf(
      "Reply bursts of %d devices, %d rounds, the holder's CPU per reply (relay included) with\n"
      "programs joined; kept: the fewest devices any program kept in any burst\n",
      devices, rounds);
  std::printf("%-8s %14s %22s %16s %9s\n", "joined", "holder CPU", "per joined program",
              "kept (fewest)", "dropped");
  const double alone = Median(cpu[0]);
  nlohmann::json rows = nlohmann::json::array();
  for (size_t c = 0; c < kCases; ++c) {
    const double median = Median(cpu[c]);
    const double perJoined = kJoined[c] > 0 ? (median - alone) / kJoined[c] : 0;
    std::printf("%-8d %11.0f ns %19.0f ns %9lld / %d %9lld\n", kJoined[c], median, perJoined,
                static_cast<long long>(fewest[c]), devices, static_cast<long long>(dropped[c]));
    if (kJoined[c] == 0) continue;
    const std::string name = "shared_port:holder_cpu_" + std::to_string(devices) + "_joined_" +
                             std::to_string(kJoined[c]);
    rows.push_back({{"name", name},
                    {"run_name", name},
                    {"run_type", "iteration"},
                    {"family_index", rows.size()},
                    {"per_family_instance_index", 0},
                    {"iterations", rounds},
                    {"real_time", median},
                    {"time_unit", "ns"},
                    {"shared_joined", kJoined[c]},
                    {"shared_per_joined_ns", perJoined},
                    {"shared_kept", fewest[c]},
                    {"shared_dropped", dropped[c]},
                    {"expected", devices}});
    // Against the holder alone, round by round: each round has every case.
    zrbench::AppendRatioRows(rows, name + "@baseline", cpu[c], cpu[0], false);
  }
  std::FILE* out = std::fopen(argv[4], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%s\n", nlohmann::json{{"benchmarks", rows}}.dump(2).c_str());
  std::fclose(out);
  for (size_t c = 0; c < kCases; ++c) allOk = allOk && fewest[c] == devices;
  return allOk ? 0 : 1;
}
