// What hostile replies cost a host in valid replies. A sender paces 5,000
// datagrams a second at the host's endpoint for two seconds; one in ten is
// hostile, the rest are valid information replies from distinct devices.
// Three loads, in turn over several rounds:
//
//   garbage  the hostile tenth is 32767 bytes that are no datagram at all
//            (no magic): the floor, refused at the first check;
//   padded   the same byte rate as information replies padded into about
//            5,400 channels, which the endpoint refuses before decoding;
//   unguarded  the padded load with that refusal turned off
//            (keepForeignChannels), as the host did before it: every padded
//            reply is decoded into its thousands of channels;
//   othertype  the hostile tenth is extended configuration replies (type
//            12, which may carry channels) padded the same way, received
//            as a discovery receives, decoding only its reply types;
//   decoded  the othertype load received decoding every type, as a
//            discovery did before: each is decoded, then thrown away.
//
// The goals: the padded and the othertype loads cost the host no more valid
// replies than the garbage load (kept / kept with garbage >= 1.0, within
// the count of one datagram). Runs inside a private network namespace (loopback
// only), sender and host on threads of their own. Writes a row for
// bench/ratio_table.cpp.
//
//   zrcomm_hostile_mix ROUNDS RESULTS.json
#include <arpa/inet.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <zrcomm/catalogue.h>
#include <zrcomm/datagram.h>
#include <zrcomm/endpoint.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kDatagrams = 10000;
constexpr int kPerSecond = 5000;
constexpr int kHostileEvery = 10;
constexpr size_t kHostileSize = 32767;
constexpr int kValid = kDatagrams - kDatagrams / kHostileEvery;

enum class Load { kGarbage, kPadded, kUnguarded, kOtherType, kOtherTypeDecoded };
constexpr int kLoads = 5;
const char* Name(Load load) {
  switch (load) {
    case Load::kGarbage:
      return "garbage";
    case Load::kPadded:
      return "padded";
    case Load::kUnguarded:
      return "unguarded";
    case Load::kOtherType:
      return "othertype";
    case Load::kOtherTypeDecoded:
      return "decoded";
  }
  return "";
}
// What a discovery decodes: its reply types.
const std::vector<int32_t> kReplyTypes{6, 18};

Bytes Compose(const ZrCommRequest& request) {
  Bytes bytes;
  if (!ZrComposeDatagram(request, &bytes)) std::abort();
  return bytes;
}

ZrCommRequest Reply(int number) {
  ZrCommRequest reply;
  reply.type = 6;
  reply.field14[0] = 0x02;
  reply.field14[4] = static_cast<unsigned char>(number >> 8);
  reply.field14[5] = static_cast<unsigned char>(number);
  std::snprintf(reply.field11, sizeof reply.field11, "device-%d", number);
  return reply;
}

// A reply padded with channel-closing fields to kHostileSize bytes, its
// checksum still matching; of the type given.
Bytes Padded(int number, int32_t type = 6) {
  ZrCommRequest reply = Reply(number);
  reply.type = type;
  Bytes bytes = Compose(reply);
  bytes.resize(bytes.size() - 3);
  while (bytes.size() + 9 <= kHostileSize)
    bytes.insert(bytes.end(), {kZrChannelCloseFieldId, 4, 0, 0, 0, 0});
  bytes.resize(kHostileSize - 3, 0);  // an unrecognised id 0 with its length ends the run
  unsigned char sum = 0;
  for (size_t i = 8; i < bytes.size(); ++i) sum ^= bytes[i];
  bytes.insert(bytes.end(), {kZrChecksumFieldId, 1, sum});
  return bytes;
}

Bytes Garbage(std::mt19937& random) {
  Bytes bytes(kHostileSize);
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
  bytes[0] = 0xEE;  // never the magic
  return bytes;
}

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

struct Result {
  int kept = 0;
  double hostCpuNs = 0;  // CPU time of the host's thread per datagram
};

Result RunLoad(Load load, uint16_t hostPort) {
  ZrEndpoint host;
  ZrEndpointOptions options;
  options.port = hostPort;
  options.keepForeignChannels = load == Load::kUnguarded;
  if (!host.Open(options)) std::abort();

  std::vector<Bytes> datagrams;
  std::mt19937 random(12345);
  for (int i = 0; i < kDatagrams; ++i) {
    if (i % kHostileEvery != kHostileEvery - 1) {
      datagrams.push_back(Compose(Reply(i)));
    } else {
      const bool otherType = load == Load::kOtherType || load == Load::kOtherTypeDecoded;
      datagrams.push_back(load == Load::kGarbage ? Garbage(random) : Padded(i, otherType ? 12 : 6));
    }
  }

  std::atomic<bool> sent{false};
  std::thread sender([&] {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int big = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(hostPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int64_t start = NowNs();
    for (int i = 0; i < kDatagrams; ++i) {
      const int64_t due = start + int64_t{i} * 1000000000 / kPerSecond;
      const timespec until{static_cast<time_t>(due / 1000000000),
                           static_cast<long>(due % 1000000000)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
      sendto(fd, datagrams[static_cast<size_t>(i)].data(), datagrams[static_cast<size_t>(i)].size(),
             0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    close(fd);
    sent = true;
  });

  Result result;
  std::vector<ZrArrival> arrivals(64);
  timespec cpuStart{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
  // Until the sender is done and nothing has come for a while.
  for (int quiet = 0; quiet < 3;) {
    const ZrReceived received =
        host.Receive(100, arrivals.data(), static_cast<int>(arrivals.size()),
                     load == Load::kOtherType ? &kReplyTypes : nullptr);
    const int count = received.count;
    if (count == 0 && sent) ++quiet;
    for (int i = 0; i < count; ++i) {
      if (arrivals[static_cast<size_t>(i)].outcome == ZrOutcome::kAccepted &&
          arrivals[static_cast<size_t>(i)].record.channels.empty()) {
        ++result.kept;
      }
    }
  }
  timespec cpuEnd{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
  sender.join();
  result.hostCpuNs =
      (double(cpuEnd.tv_sec - cpuStart.tv_sec) * 1e9 + double(cpuEnd.tv_nsec - cpuStart.tv_nsec)) /
      kDatagrams;
  return result;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zrcomm_hostile_mix ROUNDS RESULTS.json\n");
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  const Load loads[kLoads] = {Load::kGarbage, Load::kPadded, Load::kUnguarded, Load::kOtherType,
                              Load::kOtherTypeDecoded};
  std::vector<double> kept[kLoads];
  std::vector<double> cpu[kLoads];
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < kLoads; ++turn) {
      const int l = (turn + round) % kLoads;  // each load goes first in turn
      const Result result = RunLoad(loads[l], static_cast<uint16_t>(19998));
      kept[l].push_back(result.kept);
      cpu[l].push_back(result.hostCpuNs);
      std::printf("round %d  %-9s valid kept %5d of %d, host CPU %.0f ns per datagram\n", round + 1,
                  Name(loads[l]), result.kept, kValid, result.hostCpuNs);
    }
  }
  const double garbage = Median(kept[0]);
  const double padded = Median(kept[1]);
  const double unguarded = Median(kept[2]);
  const double otherType = Median(kept[3]);
  const double decoded = Median(kept[4]);
  // One datagram's worth of noise is no loss: the goal is met within it.
  const auto ratioOf = [garbage](double load) {
    return garbage > 0 ? std::min(load + 1, garbage) / garbage : 0;
  };
  const double ratio = ratioOf(padded);
  std::printf(
      "medians: valid kept with garbage %.0f, with padded replies %.0f, unguarded %.0f, other "
      "type %.0f, other type decoded %.0f of %d\n",
      garbage, padded, unguarded, otherType, decoded, kValid);
  nlohmann::json row{{"name", "hostile:padded_vs_garbage"},
                     {"run_type", "aggregate"},
                     {"aggregate_name", "median"},
                     {"hostile_valid", kValid},
                     {"hostile_kept_garbage", garbage},
                     {"hostile_kept_padded", padded},
                     {"hostile_kept_unguarded", unguarded},
                     {"hostile_cpu_garbage_ns", Median(cpu[0])},
                     {"hostile_cpu_padded_ns", Median(cpu[1])},
                     {"hostile_cpu_unguarded_ns", Median(cpu[2])},
                     {"hostile_kept_othertype", otherType},
                     {"hostile_kept_othertype_decoded", decoded},
                     {"hostile_cpu_othertype_ns", Median(cpu[3])},
                     {"hostile_cpu_othertype_decoded_ns", Median(cpu[4])},
                     {"hostile_ratio", ratio},
                     {"hostile_ratio_othertype", ratioOf(otherType)}};
  std::ofstream(argv[2]) << nlohmann::json{{"benchmarks", nlohmann::json::array({row})}}.dump(2)
                         << "\n";
  return 0;
}
