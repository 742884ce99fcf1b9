// Loopback sockets: each library call alone (UnicastSend, Receive) against
// the raw system calls alone that do the same (sendto; poll + recvfrom with
// the same one-second wait) on the same bytes, alternating datagram by
// datagram. Run it inside a private network namespace: it binds the device
// port 19999 and sends to 127.0.0.1 only.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "bench_support.h"
#include "sample_requests.h"
#include "zrcomm/zrcomm.h"

namespace {

using zrbench::Sample;

constexpr int kReplyPort = 19998;  // the library's receive socket
constexpr int kRawPort = 19997;    // the raw receive loop
constexpr int kWaitMilliseconds = 1000;

sockaddr_in Loopback(int port) {
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A plain UDP socket, bound and non-blocking when given a port, with a
// datagram buffer of the library's size.
class RawSocket {
 public:
  explicit RawSocket(int port = -1) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    if (fd_ < 0 || port < 0) return;
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = Loopback(port);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawSocket() {
    if (fd_ >= 0) close(fd_);
  }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  bool ok() const { return fd_ >= 0; }

  bool SendTo(const Sample& sample, int port) {
    const sockaddr_in destination = Loopback(port);
    return sendto(fd_, sample.datagram.data(), sample.datagram.size(), 0,
                  reinterpret_cast<const sockaddr*>(&destination), sizeof destination) >= 0;
  }

  // Waits as the library's receive does, then reads one datagram.
  bool Receive() {
    pollfd waiter{fd_, POLLIN, 0};
    if (poll(&waiter, 1, kWaitMilliseconds) <= 0) return false;
    sockaddr_in sender;
    socklen_t senderSize = sizeof sender;
    return recvfrom(fd_, buffer_.get(), kZrMaxDatagram, 0, reinterpret_cast<sockaddr*>(&sender),
                    &senderSize) >= 0;
  }

 private:
  int fd_;
  std::unique_ptr<unsigned char[]> buffer_{new unsigned char[kZrMaxDatagram]};
};

// Times one library call and the raw system calls that it stands for in
// turn, iteration by iteration, so that both see the same load on the
// machine. Only the call itself is timed: what the other end does (the
// drain of a send, the sendto that feeds a receive) runs outside the
// clock, first for a receive and after for a send. Reports each one's time
// per datagram, the rate ratio (raw rate / library rate), and the library
// call's heap allocations. Each step returns false on failure.
struct Way {
  std::function<bool()> before;  // untimed
  std::function<bool()> call;    // timed
  std::function<bool()> after;   // untimed
};

void Alternate(benchmark::State& state, const Sample& sample, const Way& library, const Way& raw) {
  using Clock = std::chrono::steady_clock;
  Clock::duration libraryTime{};
  Clock::duration rawTime{};
  int64_t allocations = 0;
  const auto timed = [](const Way& way, Clock::duration& total, int64_t* allocationCount) {
    if (way.before && !way.before()) return false;
    const int64_t before = zrtest::AllocationsSoFar().allocations;
    const Clock::time_point start = Clock::now();
    const bool done = way.call();
    total += Clock::now() - start;
    if (allocationCount != nullptr) {
      *allocationCount += zrtest::AllocationsSoFar().allocations - before;
    }
    return done && (!way.after || way.after());
  };
  for (auto _ : state) {
    const bool libraryDone = timed(library, libraryTime, &allocations);
    const bool rawDone = timed(raw, rawTime, nullptr);
    if (!libraryDone || !rawDone) return state.SkipWithError("a datagram was lost");
  }
  const double iterations = static_cast<double>(state.iterations());
  const auto nanoseconds = [iterations](Clock::duration total) {
    return std::chrono::duration<double, std::nano>(total).count() / iterations;
  };
  state.counters["library_ns"] = nanoseconds(libraryTime);
  state.counters["raw_ns"] = nanoseconds(rawTime);
  state.counters["rate_ratio"] =
      std::chrono::duration<double>(rawTime) / std::chrono::duration<double>(libraryTime);
  state.counters["allocs"] = static_cast<double>(allocations) / iterations;
  zrbench::ReportBytes(state, sample.datagram.size());
}

// Send direction: UnicastSend alone against a raw sendto of the same bytes
// alone; a raw loop on the device port takes each datagram in afterwards.
void Send(benchmark::State& state, const Sample& sample) {
  ZrCommSendSocket sender;
  RawSocket rawSender;
  RawSocket device(kZrDevicePort);
  if (!rawSender.ok() || !device.ok()) return state.SkipWithError("cannot open the sockets");
  const auto drain = [&] { return device.Receive(); };
  Alternate(state, sample,
            {nullptr, [&] { return sender.UnicastSend(sample.request) == 0; }, drain},
            {nullptr, [&] { return rawSender.SendTo(sample, kZrDevicePort); }, drain});
}

// The part of a library send that a raw send does not have: the compose
// into a new builder.
void SendCompose(benchmark::State& state, const Sample& sample) {
  for (auto _ : state) {
    UDPPacket packet;
    benchmark::DoNotOptimize(packet.UDPPacketCompose(sample.request));
    benchmark::ClobberMemory();
  }
}

// Receive direction: a raw sendto puts the datagram in the socket's queue,
// then Receive alone is timed against a raw poll (1 s, as Receive) +
// recvfrom alone.
void Receive(benchmark::State& state, const Sample& sample) {
  RawSocket device;
  RawSocket host(kRawPort);
  ZrCommRecvSocket receiver(kReplyPort);
  auto record = std::make_unique<ZrCommRequest>();
  if (!device.ok() || !host.ok()) return state.SkipWithError("cannot open the sockets");
  // The first receive creates the record's channel nodes; later ones reuse
  // them, as a host's receive loop does.
  if (!device.SendTo(sample, kReplyPort) || receiver.Receive(*record) != 0) {
    return state.SkipWithError("receive failed");
  }
  Alternate(
      state, sample,
      {[&] { return device.SendTo(sample, kReplyPort); },
       [&] { return receiver.Receive(*record) == 0; }, nullptr},
      {[&] { return device.SendTo(sample, kRawPort); }, [&] { return host.Receive(); }, nullptr});
}

// The part of a library receive that a raw one does not have.
void ReceiveParse(benchmark::State& state, const Sample& sample) {
  auto unpacket = std::make_unique<UDPUnpacket>();
  auto record = std::make_unique<ZrCommRequest>();
  const int length = static_cast<int>(sample.datagram.size());
  for (auto _ : state) {
    unpacket->UDPUnpacketParse(sample.datagram.data(), length);
    benchmark::DoNotOptimize(unpacket->UDPUnpacketGet(*record));
    benchmark::ClobberMemory();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const Sample& sample : {zrbench::InfoRequest(), zrbench::ConfigRequest(16)}) {
    const std::string name = "send:" + sample.name;
    benchmark::RegisterBenchmark(name.c_str(), Send, sample);
    benchmark::RegisterBenchmark((name + "#compose").c_str(), SendCompose, sample);
  }
  for (const Sample& sample : {zrbench::InfoReply(), zrbench::ConfigRequest(16)}) {
    const std::string name = "receive:" + sample.name;
    benchmark::RegisterBenchmark(name.c_str(), Receive, sample);
    benchmark::RegisterBenchmark((name + "#parse").c_str(), ReceiveParse, sample);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
