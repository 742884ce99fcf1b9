// Round trips on loopback sockets: the library's send and receive against a
// raw sendto and a raw poll + recvfrom with the same bytes and the same
// one-second wait, alternating datagram by datagram. Run it inside a
// private network namespace: it binds the device port 19999 and sends to
// 127.0.0.1 only.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

// Times the library's way and the raw way of moving one datagram in turn,
// iteration by iteration, so that both see the same load on the machine;
// reports each one's time per datagram, the rate ratio, and the library
// way's heap allocations. Each way returns false on failure.
template <typename LibraryWay, typename RawWay>
void Alternate(benchmark::State& state, const Sample& sample, LibraryWay library, RawWay raw) {
  using Clock = std::chrono::steady_clock;
  Clock::duration libraryTime{};
  Clock::duration rawTime{};
  int64_t allocations = 0;
  for (auto _ : state) {
    const int64_t before = zrtest::AllocationsSoFar().allocations;
    const Clock::time_point start = Clock::now();
    const bool libraryDone = library();
    const Clock::time_point middle = Clock::now();
    allocations += zrtest::AllocationsSoFar().allocations - before;
    const bool rawDone = raw();
    rawTime += Clock::now() - middle;
    libraryTime += middle - start;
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

// Send direction: the datagram goes out by UnicastSend, or as the same
// bytes by a raw sendto; a raw loop on the device port takes both in.
void Send(benchmark::State& state, const Sample& sample) {
  ZrCommSendSocket sender;
  RawSocket rawSender;
  RawSocket device(kZrDevicePort);
  if (!rawSender.ok() || !device.ok()) return state.SkipWithError("cannot open the sockets");
  Alternate(
      state, sample, [&] { return sender.UnicastSend(sample.request) == 0 && device.Receive(); },
      [&] { return rawSender.SendTo(sample, kZrDevicePort) && device.Receive(); });
}

// The parts of a library send that a raw send does not have: the compose
// into a new builder, and the copy of the whole 32768-byte buffer (measured
// with source and destination equally aligned, as the profile of a send
// on this machine shows it).
void SendCompose(benchmark::State& state, const Sample& sample) {
  for (auto _ : state) {
    UDPPacket packet;
    benchmark::DoNotOptimize(packet.UDPPacketCompose(sample.request));
    benchmark::ClobberMemory();
  }
}

// Receive direction: the same bytes go out by a raw sendto, and are taken in
// by Receive or by a raw poll + recvfrom.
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
      [&] { return device.SendTo(sample, kReplyPort) && receiver.Receive(*record) == 0; },
      [&] { return device.SendTo(sample, kRawPort) && host.Receive(); });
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
    benchmark::RegisterBenchmark((name + "#copy-out").c_str(), zrbench::CopyOut, sample.request, 0);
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
