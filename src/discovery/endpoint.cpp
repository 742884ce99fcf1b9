// The host endpoint: one UDP socket with IP_PKTINFO both ways, datagrams
// taken in batches with recvmmsg and judged by the codec as they come.
#include "zrcomm/endpoint.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "clock.h"
#include "field_look_walk.h"
#include "port_user.h"
#include "range_text.h"
#include "receive_batch.h"
#include "refusal_log.h"
#include "reply_port_share.h"
#include "send_errors.h"
#include "zrcomm/layouts.h"
#include "zrcomm/limits.h"
#include "zrcomm/log.h"
#include "zrcomm/udppacket.h"

namespace {

// ReceiveEach reads a larger batch in steps of at most this many datagrams,
// each step judged before the next is read: a thousand answers read at
// once are more than the caches nearest the core hold, so each would come
// back from further out for its look, its check and its decode, and the
// slots alone would take 34 MB.
constexpr int kEachStep = 64;

ZrStatus SystemError(const std::string& what, int error) {
  return ZrStatus::Error(ZrErrc::kSystem, what + ": " + strerror(error), error);
}

ZrStatus NotOpen() {
  return ZrStatus::Error(ZrErrc::kClosed, "the endpoint is not open");
}

std::string Where(in_addr address, int port) {
  return ZrAddressText(address) + ":" + std::to_string(port);
}

// The source address that the routing would give a datagram to `to`; a
// connected datagram socket sends nothing, it only asks the routing.
in_addr RouteSource(in_addr to) {
  in_addr source{};
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return source;
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(9);
  remote.sin_addr = to;
  if (connect(probe, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(probe, reinterpret_cast<sockaddr*>(&local), &size) == 0)
      source = local.sin_addr;
  }
  close(probe);
  return source;
}

}  // namespace

// Everything an open endpoint keeps; the receive path runs on it alone,
// one pointer away from the endpoint that the caller holds.
struct ZrEndpoint::Impl {
  ~Impl() { Close(); }

  ZrStatus Open(const ZrEndpointOptions& options);
  void Close();
  // Waits and takes a batch: how many datagrams, 0, or -1 with status.
  int TakeBatch(int waitMs, int max, ZrStatus* status);
  // Fills the arrival of the batch's datagram `slot`, whose look is taken:
  // where it came from, and the codec's judgement, its record copied into
  // arrival.record or read in place (arrival.decoded); types as for Receive.
  void Judge(size_t slot, const ZrFieldLook& look, ZrArrival& arrival, bool inPlace,
             const std::vector<int32_t>* types);
  // Judges the batch's first `count` datagrams in order, handing each
  // arrival to judged(arrival) as it is judged; arrivalOf(slot) is the
  // arrival to fill.
  template <typename ArrivalOf, typename Judged>
  void JudgeAll(int count, bool inPlace, const std::vector<int32_t>* types, ArrivalOf arrivalOf,
                Judged judged);
  // Starts reading a slot's datagram into the caches, ahead of its Judge.
  void Prefetch(int slot, int count) const;
  // The bytes of a slot's datagram that its buffer holds.
  size_t Kept(size_t slot) const {
    return std::min<size_t>(batch_->messages[slot].msg_len, kZrMaxDatagram);
  }
  int Receive(int waitMs, ZrArrival* out, int max, ZrStatus* status,
              const std::vector<int32_t>* types);
  int ReceiveEach(int waitMs, int max, const std::function<void(const ZrArrival&)>& take,
                  ZrStatus* status, const std::vector<int32_t>* types);
  ZrStatus SendDatagram(const unsigned char* data, size_t size, in_addr to, int port,
                        ZrRoute route);
  std::vector<ZrStatus> TakeLateSendErrors();
  const std::string& InterfaceName(unsigned index);
  // Takes the socket's queue of late send errors into lateErrors_; how many
  // entries it took.
  int TakeErrorQueue();
  void Observe(bool sent, in_addr local, uint16_t localPort, const sockaddr_in& remote,
               const unsigned char* data, size_t size);

  int fd_ = -1;
  std::unique_ptr<ZrReplyPortShare> share_;  // while the port is shared
  uint16_t port_ = 0;
  int receiveBuffer_ = 0;
  int batchSize_ = 64;
  bool keepForeignChannels_ = false;
  std::unique_ptr<ZrReceiveBatch> batch_;
  zrcomm::discovery::RefusalLog refusals_;
  std::vector<ZrStatus> lateErrors_;
  uint64_t lateErrorsDropped_ = 0;
  int prepared_ = 0;  // slots of batch_ that the last call used
  // A failure that a step of ReceiveEach met after earlier steps had taken
  // datagrams: those are handed out first, the failure by the next receive.
  ZrStatus heldFailure_;
  ZrDecoder decoder_;
  ZrArrival each_;  // the arrival that ReceiveEach hands out, reused
  std::vector<unsigned char> composed_;
  std::vector<std::pair<unsigned, std::string>> names_;  // interface index -> name
  ZrPacketObserver observer_;
};

ZrEndpoint::ZrEndpoint() : impl_(std::make_unique<Impl>()) {}

ZrEndpoint::~ZrEndpoint() = default;

ZrEndpoint::ZrEndpoint(ZrEndpoint&& other) noexcept = default;

ZrEndpoint& ZrEndpoint::operator=(ZrEndpoint&& other) noexcept = default;

ZrStatus ZrEndpoint::Open(const ZrEndpointOptions& options) {
  // An endpoint moved from has no state until it is opened again.
  if (impl_ == nullptr) impl_ = std::make_unique<Impl>();
  return impl_->Open(options);
}

void ZrEndpoint::Close() {
  if (impl_ != nullptr) impl_->Close();
}

bool ZrEndpoint::IsOpen() const {
  return impl_ != nullptr && impl_->fd_ >= 0;
}

int ZrEndpoint::Descriptor() const {
  return impl_ != nullptr ? impl_->fd_ : -1;
}

uint64_t ZrEndpoint::Dropped() const {
  return impl_ != nullptr && impl_->share_ != nullptr ? impl_->share_->Dropped() : 0;
}

uint16_t ZrEndpoint::Port() const {
  return impl_ != nullptr ? impl_->port_ : 0;
}

int ZrEndpoint::ReceiveBufferBytes() const {
  return impl_ != nullptr ? impl_->receiveBuffer_ : 0;
}

void ZrEndpoint::SetObserver(ZrPacketObserver observer) {
  if (impl_ == nullptr) impl_ = std::make_unique<Impl>();
  impl_->observer_ = std::move(observer);
}

ZrReceived ZrEndpoint::Receive(int waitMs, ZrArrival* out, int max,
                               const std::vector<int32_t>* types) {
  ZrReceived received;
  if (impl_ == nullptr) {
    received.status = NotOpen();
    return received;
  }
  received.count = impl_->Receive(waitMs, out, max, &received.status, types);
  if (received.count < 0) received.count = 0;
  return received;
}

ZrReceived ZrEndpoint::ReceiveEach(int waitMs, int max,
                                   const std::function<void(const ZrArrival&)>& take,
                                   const std::vector<int32_t>* types) {
  ZrReceived received;
  if (impl_ == nullptr) {
    received.status = NotOpen();
    return received;
  }
  received.count = impl_->ReceiveEach(waitMs, max, take, &received.status, types);
  if (received.count < 0) received.count = 0;
  return received;
}

ZrStatus ZrEndpoint::ReceiveOne(int waitMs, ZrArrival* out) {
  ZrReceived received = Receive(waitMs, out, 1);
  if (received.ok() && received.count == 0) out->outcome = ZrOutcome::kNothing;
  return std::move(received.status);
}

ZrStatus ZrEndpoint::Send(const ZrCommRequest& request, in_addr to, int port, ZrRoute route) {
  if (impl_ == nullptr) return NotOpen();
  ZrStatus status = ZrComposeDatagram(request, &impl_->composed_);
  if (!status) return status;
  return impl_->SendDatagram(impl_->composed_.data(), impl_->composed_.size(), to, port, route);
}

ZrStatus ZrEndpoint::SendDatagram(const unsigned char* data, size_t size, in_addr to, int port,
                                  ZrRoute route) {
  if (impl_ == nullptr) return NotOpen();
  return impl_->SendDatagram(data, size, to, port, route);
}

std::vector<ZrStatus> ZrEndpoint::TakeLateSendErrors() {
  if (impl_ == nullptr) return {};
  return impl_->TakeLateSendErrors();
}

ZrStatus ZrEndpoint::Impl::Open(const ZrEndpointOptions& options) {
  Close();
  using zrcomm::discovery::RangeText;
  if (!kZrEndpointPorts.Holds(options.port)) {
    return ZrStatus::Error(
        ZrErrc::kInvalidArgument,
        "port " + std::to_string(options.port) + " is out of range " + RangeText(kZrEndpointPorts));
  }
  if (!kZrEndpointBatch.Holds(options.batch)) {
    return ZrStatus::Error(ZrErrc::kInvalidArgument,
                           "the batch must be " + RangeText(kZrEndpointBatch) + " datagrams, not " +
                               std::to_string(options.batch));
  }
  if (options.receiveBufferBytes < 0) {
    return ZrStatus::Error(
        ZrErrc::kInvalidArgument,
        "the receive buffer cannot be " + std::to_string(options.receiveBufferBytes) + " bytes");
  }
  // A UDP socket with everything but its port: the port's holder binds
  // it, a program that joins the holder sends from it.
  const auto makeSocket = [options](ZrStatus* status) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
      *status = SystemError("cannot open a UDP socket", errno);
      return -1;
    }
    const auto fail = [fd, status](ZrStatus failure) {
      close(fd);
      *status = std::move(failure);
      return -1;
    };
    const int on = 1;
    if (setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
      return fail(SystemError("cannot ask for arrival addresses (IP_PKTINFO)", errno));
    }
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
      return fail(SystemError("cannot allow broadcasts (SO_BROADCAST)", errno));
    }
    // Errors the system learns of after a send returned (an ICMP error from
    // the far side) are queued for the socket, and a send that a full queue
    // of the link drops fails with ENOBUFS instead of vanishing.
    if (ZrStatus reported = zrcomm::discovery::ReportSendErrors(fd); !reported) {
      return fail(std::move(reported));
    }
    if (options.receiveBufferBytes > 0) {
      const int wanted = options.receiveBufferBytes;
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
      int granted = 0;
      socklen_t size = sizeof granted;
      getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &size);
      // The system caps SO_RCVBUF at net.core.rmem_max; a privileged process
      // may go past the cap. Unprivileged, this fails and the capped size stays.
      if (granted < wanted) setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted);
    }
    return fd;
  };
  if (options.port != 0 && options.sharePort) {
    ZrReplyPortShare::Settings settings;
    settings.port = static_cast<uint16_t>(options.port);
    settings.address = options.bindAddress;
    settings.bufferBytes = options.receiveBufferBytes;
    settings.group = options.shareGroup;
    settings.makeSocket = makeSocket;
    if (ZrStatus shared = ZrReplyPortShare::Open(std::move(settings), &share_); !shared) {
      return shared;
    }
    fd_ = share_->Descriptor();
    port_ = static_cast<uint16_t>(options.port);
    receiveBuffer_ = share_->ReceiveBufferBytes();
    batchSize_ = options.batch;
    keepForeignChannels_ = options.keepForeignChannels;
    refusals_.SetInterval(options.refusalLogMs);
    return ZrStatus::Ok();
  }
  ZrStatus made;
  const int fd = makeSocket(&made);
  if (fd < 0) return made;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(options.port));
  local.sin_addr = options.bindAddress;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    const int error = errno;
    close(fd);
    return ZrBindFailure(error, options.port, options.bindAddress, false);
  }
  socklen_t size = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  int granted = 0;
  size = sizeof granted;
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &size);

  fd_ = fd;
  port_ = ntohs(local.sin_port);
  receiveBuffer_ = granted;
  batchSize_ = options.batch;
  keepForeignChannels_ = options.keepForeignChannels;
  refusals_.SetInterval(options.refusalLogMs);
  return ZrStatus::Ok();
}

void ZrEndpoint::Impl::Close() {
  if (fd_ >= 0) refusals_.Flush(zrcomm::discovery::MonotonicMs(), true);
  if (share_ != nullptr) {
    share_.reset();  // and its descriptor with it
  } else if (fd_ >= 0) {
    close(fd_);
  }
  fd_ = -1;
  port_ = 0;
  heldFailure_ = ZrStatus::Ok();
}

const std::string& ZrEndpoint::Impl::InterfaceName(unsigned index) {
  for (const auto& [known, name] : names_) {
    if (known == index) return name;
  }
  char name[IF_NAMESIZE] = {};
  std::string text;
  if (index != 0 && if_indextoname(index, name) != nullptr) {
    text = name;
  } else {
    text = "#" + std::to_string(index);
  }
  names_.emplace_back(index, text);
  return names_.back().second;
}

void ZrEndpoint::Impl::Observe(bool sent, in_addr local, uint16_t localPort,
                               const sockaddr_in& remote, const unsigned char* data, size_t size) {
  ZrPacketEvent event;
  event.sent = sent;
  event.local.sin_family = AF_INET;
  event.local.sin_addr = local;
  event.local.sin_port = htons(localPort);
  event.remote = remote;
  event.data = data;
  event.size = size;
  observer_(event);
}

int ZrEndpoint::Impl::TakeBatch(int waitMs, int max, ZrStatus* status) {
  if (status != nullptr) *status = ZrStatus::Ok();
  if (fd_ < 0) {
    if (status != nullptr) *status = NotOpen();
    return -1;
  }
  if (!heldFailure_.ok()) {
    if (status != nullptr) *status = std::move(heldFailure_);
    heldFailure_ = ZrStatus::Ok();
    return -1;
  }
  // The counts of refusals whose interval is over, whether or not more come.
  refusals_.Flush(zrcomm::discovery::MonotonicMs(), false);
  if (max < 1) return 0;
  if (waitMs != 0) {
    pollfd waiter{fd_, POLLIN, 0};
    const int ready = poll(&waiter, 1, waitMs < 0 ? -1 : waitMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
    if (ready < 0) {
      if (status != nullptr) *status = SystemError("cannot wait for datagrams", errno);
      return -1;
    }
  }
  const int slots = std::min(max, batchSize_);
  if (batch_ == nullptr || batch_->Slots() < slots) {
    batch_ = std::make_unique<ZrReceiveBatch>(slots);
    prepared_ = 0;
  }
  for (int i = 0; i < prepared_; ++i) batch_->Rearm(static_cast<size_t>(i));
  prepared_ = 0;
  int count = share_ != nullptr ? share_->Receive(*batch_, 0, slots, status)
                                : batch_->ReceiveFrom(fd_, 0, slots);
  if (count < 0 && share_ == nullptr && errno != EAGAIN && errno != EINTR && TakeErrorQueue() > 0) {
    // The failure was a send's error, reported late; the datagrams wait.
    count = batch_->ReceiveFrom(fd_, 0, slots);
  }
  if (count > 0) prepared_ = count;
  if (count < 0) {
    if (share_ != nullptr) return -1;
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return 0;
    if (status != nullptr) *status = SystemError("cannot receive datagrams", error);
    return -1;
  }
  return count;
}

template <typename ArrivalOf, typename Judged>
void ZrEndpoint::Impl::JudgeAll(int count, bool inPlace, const std::vector<int32_t>* types,
                                ArrivalOf arrivalOf, Judged judged) {
  // Two at a time: the looks at two datagrams are walked side by side,
  // while the next two are read into the caches.
  for (int i = 0; i < count; i += 2) {
    const size_t s = static_cast<size_t>(i);
    Prefetch(i + 2, count);
    Prefetch(i + 3, count);
    ZrFieldLook looks[2];
    const bool pair = i + 1 < count;
    if (pair) {
      zrcomm::discovery::LookAtTwo(batch_->Data(s), Kept(s), batch_->Data(s + 1), Kept(s + 1),
                                   &looks[0], &looks[1]);
    } else {
      looks[0] = ZrLookAtFields(batch_->Data(s), Kept(s));
    }
    for (size_t k = 0; k < (pair ? 2u : 1u); ++k) {
      ZrArrival& arrival = arrivalOf(s + k);
      Judge(s + k, looks[k], arrival, inPlace, types);
      judged(arrival);
    }
  }
}

void ZrEndpoint::Impl::Prefetch(int slot, int count) const {
  if (slot >= count) return;
  // The next datagram's first kilobyte is read while this one is judged:
  // a batch of a thousand answers is more than the caches closest to the
  // core hold, and each is read three times (look, check, decode).
  const size_t s = static_cast<size_t>(slot);
  const unsigned char* data = batch_->Data(s);
  const size_t size = std::min<size_t>(batch_->messages[s].msg_len, 1024);
  for (size_t at = 0; at < size; at += 64) __builtin_prefetch(data + at);
}

void ZrEndpoint::Impl::Judge(size_t s, const ZrFieldLook& look, ZrArrival& arrival, bool inPlace,
                             const std::vector<int32_t>* types) {
  const mmsghdr& message = batch_->messages[s];
  arrival.from = batch_->names[s];
  batch_->Arrival(s, &arrival.to, &arrival.interfaceIndex);
  // Most datagrams come in on the interface of the one before them, and
  // the arrival is often the same object: the name is kept, not copied.
  const std::string& name = InterfaceName(arrival.interfaceIndex);
  if (arrival.interfaceName != name) arrival.interfaceName = name;
  arrival.size = message.msg_len;
  arrival.truncated = (message.msg_hdr.msg_flags & MSG_TRUNC) != 0;
  arrival.data = batch_->Data(s);
  arrival.decoded = nullptr;
  const size_t kept = Kept(s);
  if (observer_) Observe(false, arrival.to, port_, arrival.from, arrival.data, kept);
  arrival.result = 0;
  arrival.type = look.type;
  if (arrival.truncated) {
    // The parser would see only the first 32768 bytes and might accept
    // them: a datagram cut short is refused, never taken for what it is not.
    arrival.outcome = ZrOutcome::kRefused;
    arrival.refusal = ZrRefusal::kOversized;
    arrival.reason = "the datagram has " + std::to_string(arrival.size) +
                     " bytes, more than the 32768 a datagram may have";
    return;
  }
  // Of a type nobody asked for: whatever it would decode to is thrown
  // away, so it is not decoded. A datagram without the magic goes on to
  // the codec, whose first check refuses it with its reason.
  if (types != nullptr && look.framed &&
      std::find(types->begin(), types->end(), look.type) == types->end()) {
    arrival.outcome = ZrOutcome::kNotAsked;
    arrival.refusal = ZrRefusal::kTypeNotAsked;
    arrival.reason = "a datagram of type " + std::to_string(look.type) + ", not asked for";
    return;
  }
  if (!keepForeignChannels_ && !ZrFieldsBelongToType(look, &arrival.reason)) {
    arrival.outcome = ZrOutcome::kRefused;
    arrival.refusal = ZrRefusal::kForeignChannels;
    return;
  }
  ZrStatus decoded;
  {
    // The codec's lines about a refusal go into its reason, not the log: the
    // refusal log says what matters, once per kind and interval.
    const ZrLogCollector held(ZrLogCollector::kHold);
    decoded = inPlace ? decoder_.DecodeInPlace(arrival.data, kept, &arrival.decoded)
                      : decoder_.Decode(arrival.data, kept, &arrival.record);
  }
  arrival.outcome = decoded ? ZrOutcome::kAccepted : ZrOutcome::kRefused;
  arrival.refusal = decoded ? ZrRefusal::kNone : ZrRefusal::kCodec;
  arrival.result = decoded ? kOk : decoded.detail;
  if (decoded.reason.empty()) {
    arrival.reason.clear();
  } else {
    arrival.reason = std::move(decoded.reason);
  }
  if (decoded) arrival.type = inPlace ? arrival.decoded->type : arrival.record.type;
}

int ZrEndpoint::Impl::Receive(int waitMs, ZrArrival* out, int max, ZrStatus* status,
                              const std::vector<int32_t>* types) {
  const int count = TakeBatch(waitMs, out == nullptr ? 0 : max, status);
  const int64_t now = zrcomm::discovery::MonotonicMs();
  JudgeAll(
      count, false, types, [out](size_t s) -> ZrArrival& { return out[s]; },
      [this, now](const ZrArrival& arrival) {
        if (arrival.outcome == ZrOutcome::kRefused) refusals_.Refused(arrival, now);
      });
  return count;
}

int ZrEndpoint::Impl::ReceiveEach(int waitMs, int max,
                                  const std::function<void(const ZrArrival&)>& take,
                                  ZrStatus* status, const std::vector<int32_t>* types) {
  const int wanted = std::min(max, batchSize_);
  int total = 0;
  for (;;) {
    const int step = std::min(wanted - total, kEachStep);
    ZrStatus stepStatus;
    const int count = TakeBatch(total == 0 ? waitMs : 0, step, &stepStatus);
    if (count < 0) {
      if (total == 0) {
        if (status != nullptr) *status = std::move(stepStatus);
        return -1;
      }
      heldFailure_ = std::move(stepStatus);
      break;
    }
    const int64_t now = zrcomm::discovery::MonotonicMs();
    JudgeAll(
        count, true, types, [this](size_t) -> ZrArrival& { return each_; },
        [this, now, &take](const ZrArrival& arrival) {
          if (arrival.outcome == ZrOutcome::kRefused) refusals_.Refused(arrival, now);
          take(arrival);
        });
    total += count;
    // A step that found the queue empty before it was full ends the batch.
    if (count < step || total >= wanted) break;
  }
  if (status != nullptr) *status = ZrStatus::Ok();
  return total;
}

int ZrEndpoint::Impl::TakeErrorQueue() {
  return zrcomm::discovery::DrainSendErrors(fd_, &lateErrors_, &lateErrorsDropped_);
}

std::vector<ZrStatus> ZrEndpoint::Impl::TakeLateSendErrors() {
  if (share_ != nullptr) {
    share_->TakeSendErrors(&lateErrors_, &lateErrorsDropped_);
  } else if (fd_ >= 0) {
    TakeErrorQueue();
  }
  std::vector<ZrStatus> taken;
  taken.swap(lateErrors_);
  if (lateErrorsDropped_ > 0) {
    taken.push_back(ZrStatus::Error(ZrErrc::kSystem, std::to_string(lateErrorsDropped_) +
                                                         " more send errors were reported late "
                                                         "and not kept"));
    lateErrorsDropped_ = 0;
  }
  return taken;
}

const char* ZrRefusalName(const ZrArrival& arrival) {
  switch (arrival.refusal) {
    case ZrRefusal::kNone:
      return "";
    case ZrRefusal::kCodec:
      return ZrResultName(arrival.result);
    case ZrRefusal::kOversized:
      return "oversized";
    case ZrRefusal::kForeignChannels:
      return "channel fields in a type without channels";
    case ZrRefusal::kTypeNotAsked:
      return "a type not asked for";
  }
  return "unknown refusal";
}

ZrStatus ZrEndpoint::Impl::SendDatagram(const unsigned char* data, size_t size, in_addr to,
                                        int port, ZrRoute route) {
  if (fd_ < 0) return NotOpen();
  if (!kZrPorts.Holds(port)) {
    return ZrStatus::Error(ZrErrc::kInvalidArgument, "port " + std::to_string(port) +
                                                         " is out of range " +
                                                         zrcomm::discovery::RangeText(kZrPorts));
  }
  if ((data == nullptr && size != 0) || size > static_cast<size_t>(kZrMaxDatagram)) {
    return ZrStatus::Error(ZrErrc::kInvalidArgument,
                           "a datagram must have 0 to 32768 bytes, not " + std::to_string(size));
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  remote.sin_addr = to;
  iovec vector{const_cast<unsigned char*>(data), size};
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  message.msg_name = &remote;
  message.msg_namelen = sizeof remote;
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  if (route.source.s_addr != 0 || route.interfaceIndex != 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(route.interfaceIndex);
    info.ipi_spec_dst = route.source;
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
  }
  const int sender = share_ != nullptr ? share_->SendDescriptor() : fd_;
  int sent = static_cast<int>(sendmsg(sender, &message, 0));
  // A send fails with the error of an earlier one that the system reported
  // late; once that is taken from the queue, this one goes out.
  if (sent < 0 && share_ == nullptr && errno != ENOBUFS && errno != EAGAIN &&
      TakeErrorQueue() > 0) {
    sent = static_cast<int>(sendmsg(sender, &message, 0));
  }
  if (sent < 0) {
    const int error = errno;
    std::string what = "cannot send to " + Where(to, port);
    if (route.interfaceIndex != 0) what += " on " + InterfaceName(route.interfaceIndex);
    if (route.source.s_addr != 0) what += " from " + ZrAddressText(route.source);
    return SystemError(what, error);
  }
  if (observer_) {
    Observe(true, route.source.s_addr != 0 ? route.source : RouteSource(to),
            share_ != nullptr ? share_->SendPort() : port_, remote, data, size);
  }
  return ZrStatus::Ok();
}
