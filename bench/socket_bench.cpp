// Loopback sockets: each library call alone (UnicastSend, Receive) against
// the raw system calls alone that do the same (sendto; poll + recvfrom with
// the same one-second wait) on the same bytes, alternating datagram by
// datagram. Run it inside a private network namespace: it binds the device
// port 19999 and sends to 127.0.0.1 only.
//
// Receive takes a datagram that is already queued without waiting for it
// (recvfrom first, poll only on an empty queue), so against poll + recvfrom
// it saves a system call per datagram; the rows "@raw_same_calls" compare
// it with a raw loop that makes the very same calls, which leaves what the
// library adds to them: the parse, the copy-out and the sender's address.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "sample_requests.h"
#include "zrcomm/endpoint.h"
#include "zrcomm/zrcomm.h"

namespace {

using zrbench::Sample;

constexpr int kReplyPort = 19998;  // the library's receive socket
constexpr int kRawPort = 19997;    // the raw receive loop
constexpr int kWaitMilliseconds = 1000;
constexpr int kEndpointPort = 19996;            // the host endpoint
constexpr int kRawBatchPort = 19995;            // the raw recvmmsg loop
constexpr int kBurstBuffer = 64 << 20;          // room for a whole batch of 1024 queued
constexpr int kLibraryReceiveBuffer = 1 << 20;  // what the receive socket asks for

sockaddr_in Loopback(int port) {
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// How a raw receive waits: poll, then recvfrom (the goal's baseline); or
// recvfrom first and poll only on an empty queue, as Receive does.
enum class RawWait { kPollFirst, kQueuedFirst };

// A plain UDP socket. Given a port, it is set up as the library's receive
// socket is (non-blocking, SO_REUSEADDR, the same receive buffer, bound to
// the any-address and the port), so that both sides differ only in what
// they do with a datagram; with a datagram buffer of the library's size.
class RawSocket {
 public:
  explicit RawSocket(int port = -1, RawWait wait = RawWait::kPollFirst)
      : fd_(socket(AF_INET, SOCK_DGRAM, 0)), wait_(wait) {
    if (fd_ < 0 || port < 0) return;
    fcntl(fd_, F_SETFL, O_NONBLOCK);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kLibraryReceiveBuffer, sizeof kLibraryReceiveBuffer);
    sockaddr_in local = Loopback(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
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

  // Waits with the same one-second limit as the library's receive, then
  // reads one datagram.
  bool Receive() {
    sockaddr_in sender;
    socklen_t senderSize = sizeof sender;
    if (wait_ == RawWait::kQueuedFirst &&
        recvfrom(fd_, buffer_.get(), kZrMaxDatagram, MSG_DONTWAIT,
                 reinterpret_cast<sockaddr*>(&sender), &senderSize) >= 0) {
      return true;
    }
    pollfd waiter{fd_, POLLIN, 0};
    if (poll(&waiter, 1, kWaitMilliseconds) <= 0) return false;
    senderSize = sizeof sender;
    return recvfrom(fd_, buffer_.get(), kZrMaxDatagram, 0, reinterpret_cast<sockaddr*>(&sender),
                    &senderSize) >= 0;
  }

 private:
  int fd_;
  RawWait wait_;
  std::unique_ptr<unsigned char[]> buffer_{new unsigned char[kZrMaxDatagram]};
};

// Times one library call and the raw system calls that it stands for in
// turn, iteration by iteration, so that both see the same load on the
// machine; which of the two goes first alternates. Only the calls
// themselves are timed: what the other end does (the drain of a send, the
// sendto that feeds a receive) runs outside the clock, first for a receive
// and after for a send. A step may handle several datagrams (perStep).
// Reports each one's time per datagram, the rate ratio (library rate / raw
// rate), and the library call's heap allocations. Each step returns false
// on failure.
struct Way {
  std::function<bool()> before;  // untimed
  std::function<bool()> call;    // timed
  std::function<bool()> after;   // untimed
};

void Alternate(benchmark::State& state, const Sample& sample, const Way& library, const Way& raw,
               int perStep = 1) {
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
  bool libraryFirst = true;
  for (auto _ : state) {
    bool done = false;
    if (libraryFirst) {
      done = timed(library, libraryTime, &allocations) && timed(raw, rawTime, nullptr);
    } else {
      done = timed(raw, rawTime, nullptr) && timed(library, libraryTime, &allocations);
    }
    if (!done) return state.SkipWithError("a datagram was lost");
    libraryFirst = !libraryFirst;
  }
  const double iterations = static_cast<double>(state.iterations()) * perStep;
  const auto nanoseconds = [iterations](Clock::duration total) {
    return std::chrono::duration<double, std::nano>(total).count() / iterations;
  };
  state.counters["ours_ns"] = nanoseconds(libraryTime);
  state.counters["theirs_ns"] = nanoseconds(rawTime);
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
// recvfrom alone, or against the calls that Receive makes.
void Receive(benchmark::State& state, const Sample& sample, int queued, RawWait wait) {
  RawSocket device;
  RawSocket host(kRawPort, wait);
  ZrCommRecvSocket receiver(kReplyPort);
  auto record = std::make_unique<ZrCommRequest>();
  if (!device.ok() || !host.ok()) return state.SkipWithError("cannot open the sockets");
  // The first receive creates the record's channel nodes; later ones reuse
  // them, as a host's receive loop does.
  if (!device.SendTo(sample, kReplyPort) || receiver.Receive(*record) != 0) {
    return state.SkipWithError("receive failed");
  }
  // `queued` datagrams wait in each socket's queue before the timed
  // receives take them all.
  const auto send = [&](int port) {
    for (int i = 0; i < queued; ++i) {
      if (!device.SendTo(sample, port)) return false;
    }
    return true;
  };
  const auto receiveAll = [&](const std::function<bool()>& one) {
    for (int i = 0; i < queued; ++i) {
      if (!one()) return false;
    }
    return true;
  };
  Alternate(state, sample,
            {[&] { return send(kReplyPort); },
             [&] { return receiveAll([&] { return receiver.Receive(*record) == 0; }); }, nullptr},
            {[&] { return send(kRawPort); },
             [&] { return receiveAll([&] { return host.Receive(); }); }, nullptr},
            queued);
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

// recvmmsg alone, with what the endpoint asks of it: a whole datagram's
// room per slot, the sender's address and the arrival address
// (IP_PKTINFO), and no decode; on a socket set up as the endpoint's
// (broadcasts allowed, send errors reported, the same buffer, bound to the
// any-address).
class RawBatch {
 public:
  RawBatch(int port, int slots)
      : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)),
        data_(static_cast<size_t>(slots) * kSlotBytes),
        control_(static_cast<size_t>(slots) * kControl),
        names_(static_cast<size_t>(slots)),
        vectors_(static_cast<size_t>(slots)),
        messages_(static_cast<size_t>(slots)) {
    if (fd_ < 0) return;
    const int on = 1;
    setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd_, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kBurstBuffer, sizeof kBurstBuffer);
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &kBurstBuffer, sizeof kBurstBuffer);
    sockaddr_in local = Loopback(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      close(fd_);
      fd_ = -1;
    }
    for (size_t s = 0; s < messages_.size(); ++s) {
      vectors_[s] = iovec{&data_[s * kSlotBytes], static_cast<size_t>(kZrMaxDatagram)};
      msghdr& header = messages_[s].msg_hdr;
      header = msghdr{};
      header.msg_name = &names_[s];
      header.msg_iov = &vectors_[s];
      header.msg_iovlen = 1;
      header.msg_control = &control_[s * kControl];
    }
  }
  ~RawBatch() {
    if (fd_ >= 0) close(fd_);
  }
  RawBatch(const RawBatch&) = delete;
  RawBatch& operator=(const RawBatch&) = delete;
  bool ok() const { return fd_ >= 0; }

  // Takes `count` queued datagrams, as many per call as there are and
  // the slots hold.
  bool Take(int count) {
    int taken = 0;
    while (taken < count) {
      for (size_t s = 0; s < messages_.size(); ++s) {
        messages_[s].msg_hdr.msg_namelen = sizeof names_[s];
        messages_[s].msg_hdr.msg_controllen = kControl;
        messages_[s].msg_hdr.msg_flags = 0;
      }
      const int asked = std::min(count - taken, static_cast<int>(messages_.size()));
      const int got = recvmmsg(fd_, messages_.data(), static_cast<unsigned>(asked),
                               MSG_DONTWAIT | MSG_TRUNC, nullptr);
      if (got <= 0) return false;
      taken += got;
    }
    return true;
  }

 private:
  static constexpr size_t kControl = CMSG_SPACE(sizeof(in_pktinfo));
  // Slots staggered over the cache sets, as the endpoint's are.
  static constexpr size_t kSlotBytes = kZrMaxDatagram + 13 * 64;
  int fd_;
  std::vector<unsigned char> data_;
  std::vector<unsigned char> control_;
  std::vector<sockaddr_in> names_;
  std::vector<iovec> vectors_;
  std::vector<mmsghdr> messages_;
};

// The host endpoint against recvmmsg alone, `batch` datagrams queued in
// each socket before each is timed taking them: the endpoint as the
// discovery takes its answers (ReceiveEach: judged, decoded and read in
// place, one batch per call), the raw side only receiving them, with
// `rawSlots` slots per recvmmsg (the batch, or as many as the endpoint
// reads per system call: the calls it makes).
void EndpointBatch(benchmark::State& state, const Sample& sample, int batch, int rawSlots) {
  RawSocket device;
  RawBatch raw(kRawBatchPort, rawSlots);
  ZrEndpoint endpoint;
  ZrEndpointOptions options;
  options.port = kEndpointPort;
  options.batch = batch;
  options.receiveBufferBytes = kBurstBuffer;
  if (!device.ok() || !raw.ok() || !endpoint.Open(options)) {
    return state.SkipWithError("cannot open the sockets");
  }
  const auto send = [&](int port) {
    for (int i = 0; i < batch; ++i) {
      if (!device.SendTo(sample, port)) return false;
    }
    return true;
  };
  int64_t accepted = 0;
  const auto take = [&accepted](const ZrArrival& arrival) {
    accepted += arrival.outcome == ZrOutcome::kAccepted ? 1 : 0;
  };
  const auto receiveAll = [&] {
    int taken = 0;
    while (taken < batch) {
      const int got = endpoint.ReceiveEach(0, batch - taken, take).count;
      if (got == 0) return false;
      taken += got;
    }
    return true;
  };
  // The endpoint makes its batch of buffers (33 MB for 1,024) on its first
  // receive, and the raw side's are made above: both before the clock.
  if (!send(kEndpointPort) || !receiveAll() || !send(kRawBatchPort) || !raw.Take(batch)) {
    return state.SkipWithError("a datagram was lost");
  }
  Alternate(state, sample, {[&] { return send(kEndpointPort); }, receiveAll, nullptr},
            {[&] { return send(kRawBatchPort); }, [&] { return raw.Take(batch); }, nullptr}, batch);
  if (accepted == 0) state.SkipWithError("the endpoint accepted no datagram");
}

}  // namespace

int main(int argc, char** argv) {
  static const Sample request = zrbench::InfoRequest();
  static const Sample reply = zrbench::InfoReply();
  static const Sample config16 = zrbench::ConfigRequest(16);
  for (const Sample* sample : {&request, &config16}) {
    const std::string name = "send:" + sample->name;
    zrbench::WithSpread(benchmark::RegisterBenchmark((name + "@raw").c_str(), Send, *sample));
    benchmark::RegisterBenchmark((name + "#compose").c_str(), SendCompose, *sample);
  }
  for (const Sample* sample : {&reply, &config16}) {
    const std::string name = "receive:" + sample->name;
    zrbench::WithSpread(benchmark::RegisterBenchmark((name + "@raw").c_str(), Receive, *sample, 1,
                                                     RawWait::kPollFirst));
    benchmark::RegisterBenchmark((name + "#parse").c_str(), ReceiveParse, *sample);
  }
  zrbench::WithSpread(benchmark::RegisterBenchmark("receive:info_reply_32_queued@raw", Receive,
                                                   reply, 32, RawWait::kPollFirst));
  for (const int queued : {1, 32}) {
    const std::string name = queued == 1 ? "receive:info_reply" : "receive:info_reply_32_queued";
    zrbench::WithSpread(benchmark::RegisterBenchmark((name + "@raw_same_calls").c_str(), Receive,
                                                     reply, queued, RawWait::kQueuedFirst));
  }
  for (const int batch : {8, 64, 1024}) {
    const std::string name = "endpoint:batch_" + std::to_string(batch);
    zrbench::WithSpread(
        benchmark::RegisterBenchmark((name + "@raw").c_str(), EndpointBatch, reply, batch, batch));
  }
  // ReceiveEach reads a batch of more than 64 in system calls of 64.
  zrbench::WithSpread(benchmark::RegisterBenchmark("endpoint:batch_1024@raw_same_calls",
                                                   EndpointBatch, reply, 1024, 64));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
