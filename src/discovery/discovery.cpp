// Discovery: the sends on every way out at the retry schedule's times, the
// answers taken in batches and folded into one device per identity, and the
// end by deadline, expected count, answered targets or cancellation.
#include "zrcomm/discovery.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "clock.h"
#include "range_text.h"
#include "run_steps.h"
#include "wake_event.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/layouts.h"
#include "zrcomm/limits.h"

using zrcomm::discovery::MonotonicMs;

namespace {

constexpr int kBatch = 64;
// Batches taken per Step before the sends and the deadline are looked at
// again, so that a flood of datagrams cannot hold a retry or the end back.
constexpr int kBatchesPerStep = 16;

ZrStatus Invalid(const std::string& reason) {
  return ZrStatus::Error(ZrErrc::kInvalidArgument, reason);
}

in_addr LimitedBroadcast() {
  in_addr address{};
  address.s_addr = htonl(INADDR_BROADCAST);
  return address;
}

}  // namespace

struct ZrDiscovery::Impl {
  Impl(ZrEndpoint& endpoint, ZrDiscoveryOptions options)
      : endpoint_(endpoint),
        options_(std::move(options)),
        wakeFd_(zrcomm::discovery::OpenWakeEvent()) {}
  ~Impl() { zrcomm::discovery::CloseWakeEvent(wakeFd_); }

  ZrStatus Start();
  ZrStatus Begin();  // Start's work; Start marks a failure as the end
  int64_t NowMs() const { return MonotonicMs(); }
  ZrStatus SendAll();  // an error only when no way out worked
  int TimeoutMs() const;
  ZrStatus Step();
  void Take(const ZrArrival& arrival);
  void CheckEnd();
  bool UnicastOnly() const;
  bool Done() const { return end_.load() != ZrDiscoveryEnd::kRunning; }

  ZrEndpoint& endpoint_;
  ZrDiscoveryOptions options_;
  std::vector<ZrAsked> ways_;
  std::vector<unsigned char> request_;
  std::vector<int> sendTimes_;
  size_t nextSend_ = 0;
  int64_t startMs_ = -1;
  const struct ZrFieldInfo* identityRow_ = nullptr;
  std::deque<ZrDevice> devices_;
  std::unordered_map<std::string, size_t> index_;  // identity bytes -> devices_
  std::vector<bool> targetAnswered_;
  std::atomic<ZrDiscoveryEnd> end_{ZrDiscoveryEnd::kRunning};
  std::atomic<bool> cancelled_{false};
  int wakeFd_ = -1;  // an eventfd that Cancel writes, so a waiting poll wakes
  std::atomic<int> sends_{0};
  int64_t received_ = 0;
  int64_t overLimit_ = 0;
  std::string overLimitWhy_;
  bool found_ = false;
  // Held by Start and Step, and by DevicesFrom on another thread; the
  // callbacks of a step may read on their own thread.
  mutable std::recursive_mutex lock_;
};

ZrDiscovery::ZrDiscovery(ZrEndpoint& endpoint, ZrDiscoveryOptions options)
    : impl_(std::make_unique<Impl>(endpoint, std::move(options))) {}

ZrDiscovery::~ZrDiscovery() = default;

ZrStatus ZrDiscovery::Start() {
  std::lock_guard<std::recursive_mutex> hold(impl_->lock_);
  return impl_->Start();
}

ZrStatus ZrDiscovery::Impl::Start() {
  if (startMs_ >= 0) return Invalid("the discovery has already started");
  // A refused start ends the discovery, so that a loop waiting for Done
  // does not wait forever.
  ZrStatus started = Begin();
  if (!started) end_ = ZrDiscoveryEnd::kFailed;
  return started;
}

ZrStatus ZrDiscovery::Impl::Begin() {
  const ZrDiscoveryOptions& o = options_;
  using zrcomm::discovery::RangeText;
  if (!kZrDiscoveryTimeoutMs.Holds(o.timeoutMs)) {
    return Invalid("the timeout must be " + RangeText(kZrDiscoveryTimeoutMs) + " ms, not " +
                   std::to_string(o.timeoutMs));
  }
  if (ZrStatus retry = ZrCheckRetryPolicy(o.retry); !retry) return retry;
  if (o.expect < -1)
    return Invalid("expect must be -1 (none) or a count, not " + std::to_string(o.expect));
  if (o.maxDevices < 1 || o.maxReaches < 1) {
    return Invalid("maxDevices and maxReaches must be at least 1");
  }
  if (!kZrPorts.Holds(o.devicePort)) {
    return Invalid("the device port must be " + RangeText(kZrPorts) + ", not " +
                   std::to_string(o.devicePort));
  }
  identityRow_ = ZrFindField(o.identityField);
  if (identityRow_ == nullptr || identityRow_->scope != ZrFieldScope::kRequest) {
    return Invalid("field " + std::to_string(o.identityField) +
                   " is no request-level field, so it cannot tell devices apart");
  }
  if (ZrFindLayout(o.requestType) == nullptr) {
    return Invalid("request type " + std::to_string(o.requestType) + " has no datagram layout");
  }
  if (!endpoint_.IsOpen()) return ZrStatus::Error(ZrErrc::kClosed, "the endpoint is not open");
  if (wakeFd_ < 0) return ZrStatus::Error(ZrErrc::kSystem, "cannot make the wake-up event");

  std::vector<ZrLocalAddress> interfaces = o.interfaces;
  if (o.broadcast && interfaces.empty()) {
    if (ZrStatus chosen = ZrSelectInterfaces({}, &interfaces); !chosen) return chosen;
    if (interfaces.empty() && o.unicast.empty() && o.directed.empty()) {
      return ZrStatus::Error(ZrErrc::kNoSuchInterface,
                             "no IPv4 interface is up and can broadcast, and no device address "
                             "was given");
    }
  }
  if (!o.broadcast && o.unicast.empty() && o.directed.empty()) {
    return Invalid("nothing to ask: broadcasting is off and no address was given");
  }
  std::vector<ZrLocalAddress> locals;
  if (!o.directed.empty()) {
    if (ZrStatus listed = ZrListLocalAddresses(&locals); !listed) return listed;
  }

  ways_.clear();
  if (o.broadcast) {
    for (const ZrLocalAddress& local : interfaces) {
      ways_.push_back(ZrAsked{ZrAskedKind::kBroadcast, LimitedBroadcast(), local.Route(),
                              local.interfaceName, 0});
    }
  }
  for (const in_addr& to : o.directed) {
    // From the address on that subnet, so that it leaves by the right link.
    const ZrLocalAddress* subnet = ZrSubnetOf(locals, to);
    ways_.push_back(ZrAsked{ZrAskedKind::kDirected, to,
                            subnet != nullptr ? subnet->Route() : ZrRoute{},
                            subnet != nullptr ? subnet->interfaceName : std::string(), 0});
  }
  for (const in_addr& to : o.unicast) {
    ways_.push_back(ZrAsked{ZrAskedKind::kDevice, to, ZrRoute{}, std::string(), 0});
  }
  targetAnswered_.assign(o.unicast.size(), false);

  ZrCommRequest request;
  request.type = o.requestType;
  if (ZrStatus composed = ZrComposeDatagram(request, &request_); !composed) return composed;

  const uint64_t seed = o.seed != 0 ? o.seed : zrcomm::discovery::FreshSeed();
  sendTimes_ = ZrRetryTimes(o.retry, o.timeoutMs, seed);
  startMs_ = NowMs();
  nextSend_ = 1;  // the first, at 0 ms, goes now
  // When no way out works at all, nothing can answer: say why at once
  // rather than wait for the deadline.
  return SendAll();
}

ZrStatus ZrDiscovery::Impl::SendAll() {
  bool anySent = ways_.empty();
  ZrStatus last;
  for (const ZrAsked& way : ways_) {
    ZrStatus sent = endpoint_.SendDatagram(request_.data(), request_.size(), way.to,
                                           options_.devicePort, way.route);
    if (sent) {
      ++sends_;
      anySent = true;
      continue;
    }
    if (options_.onSendFailed) options_.onSendFailed(sent);
    // A link whose queue is full now may take the retries: no reason to end.
    if (sent.detail == ENOBUFS) anySent = true;
    last = std::move(sent);
  }
  return anySent ? ZrStatus::Ok() : last;
}

ZrStatus ZrDiscovery::Run(const ZrRunHooks& hooks) {
  if (ZrStatus checked = zrcomm::discovery::CheckRunHooks(hooks); !checked) return checked;
  if (impl_->startMs_ < 0) {
    ZrStatus started = Start();
    if (!started) return started;
  }
  zrcomm::discovery::Steps steps;
  steps.done = [this] { return Done(); };
  steps.timeoutMs = [this] { return TimeoutMs(); };
  steps.step = [this] { return Step(); };
  steps.cancel = [this] { Cancel(); };
  return zrcomm::discovery::RunSteps(Descriptors(), steps, hooks);
}

std::vector<int> ZrDiscovery::Descriptors() const {
  return {impl_->endpoint_.Descriptor(), impl_->wakeFd_};
}

int ZrDiscovery::TimeoutMs() const {
  return impl_->TimeoutMs();
}

int ZrDiscovery::Impl::TimeoutMs() const {
  if (Done()) return -1;
  if (startMs_ < 0 || cancelled_.load()) return 0;
  int64_t due = startMs_ + options_.timeoutMs;
  if (nextSend_ < sendTimes_.size()) due = std::min(due, startMs_ + sendTimes_[nextSend_]);
  return static_cast<int>(std::max<int64_t>(0, due - NowMs()));
}

ZrStatus ZrDiscovery::Step() {
  std::lock_guard<std::recursive_mutex> hold(impl_->lock_);
  return impl_->Step();
}

ZrStatus ZrDiscovery::Impl::Step() {
  if (Done()) return ZrStatus::Ok();
  if (startMs_ < 0) return Invalid("Step before Start");
  const int64_t deadline = startMs_ + options_.timeoutMs;
  for (int batch = 0; batch < kBatchesPerStep && !cancelled_.load(); ++batch) {
    // Only the reply types are decoded: a datagram of any other type, however
    // many channels it carries, costs a look at its field ids. Each answer is
    // read in the endpoint's decoder and packed from there: no whole record
    // is copied on the way.
    ZrReceived received = endpoint_.ReceiveEach(
        0, kBatch, [this](const ZrArrival& arrival) { Take(arrival); }, &options_.replyTypes);
    if (!received) {
      end_ = ZrDiscoveryEnd::kFailed;
      return std::move(received.status);
    }
    if (received.count < kBatch || NowMs() >= deadline) break;
  }
  // Sends that the system reported failed after they returned.
  for (ZrStatus& late : endpoint_.TakeLateSendErrors()) {
    if (options_.onSendFailed) options_.onSendFailed(late);
  }
  const int64_t now = NowMs();
  if (nextSend_ < sendTimes_.size() && now < deadline && now >= startMs_ + sendTimes_[nextSend_]) {
    // Failures reach onSendFailed; the answers to earlier sends still count.
    static_cast<void>(SendAll());
    // A Step that comes late sends once, not once per retry it missed.
    while (nextSend_ < sendTimes_.size() && now >= startMs_ + sendTimes_[nextSend_]) ++nextSend_;
  }
  CheckEnd();
  return ZrStatus::Ok();
}

void ZrDiscovery::Impl::Take(const ZrArrival& arrival) {
  ++received_;
  const auto ignore = [this, &arrival](const std::string& why) {
    if (options_.onIgnored) options_.onIgnored(arrival, why);
  };
  // Our own request, looped back where the device port is ours.
  if (arrival.size == request_.size() &&
      std::memcmp(arrival.data, request_.data(), request_.size()) == 0) {
    return;
  }
  if (arrival.outcome == ZrOutcome::kNotAsked) {
    ignore("a datagram of type " + std::to_string(arrival.type) + ", which is no answer");
    return;
  }
  if (arrival.outcome != ZrOutcome::kAccepted) {
    ignore(arrival.reason);
    return;
  }
  const ZrCommRequest& record = *arrival.decoded;
  // Asked only at addresses, the discovery takes answers only from them:
  // late answers to someone's broadcast are not what was asked for.
  if (UnicastOnly() && std::none_of(options_.unicast.begin(), options_.unicast.end(),
                                    [&arrival](const in_addr& target) {
                                      return target.s_addr == arrival.from.sin_addr.s_addr;
                                    })) {
    ignore("an answer from " + ZrAddressText(arrival.from.sin_addr) + ", which was not asked");
    return;
  }
  if (std::find(options_.replyTypes.begin(), options_.replyTypes.end(), record.type) ==
      options_.replyTypes.end()) {
    ignore("a datagram of type " + std::to_string(record.type) + ", which is no answer");
    return;
  }
  if (identityRow_->presenceBit >= 0 &&
      (record.fieldMask & (1u << identityRow_->presenceBit)) == 0) {
    ignore(std::string("an answer without its identity (") + identityRow_->member + ")");
    return;
  }
  const unsigned char* identity = identityRow_->In(record);
  std::string key(reinterpret_cast<const char*>(identity), identityRow_->memberSize);
  auto found = index_.find(key);
  const bool first = found == index_.end();
  if (first && devices_.size() >= static_cast<size_t>(options_.maxDevices)) {
    if (overLimit_++ == 0) {
      overLimitWhy_ = "the limit of " + std::to_string(options_.maxDevices) +
                      " devices is reached; answers from further devices are ignored";
    }
    ignore(overLimitWhy_);
    return;
  }
  if (first) {
    found = index_.emplace(std::move(key), devices_.size()).first;
    devices_.emplace_back();
    devices_.back().identity.assign(identity, identity + identityRow_->memberSize);
  }
  ZrDevice& device = devices_[found->second];
  // A type without channels keeps none, whatever a device sent.
  const ZrLayout* layout = ZrFindLayout(record.type);
  if ((layout == nullptr || layout->channelBlock == nullptr) &&
      (!record.channels.empty() || !record.channels2.empty())) {
    ZrCommRequest plain = record;
    plain.channels.clear();
    plain.channels2.clear();
    device.answer.Pack(plain);
  } else {
    device.answer.Pack(record);
  }
  ++device.answers;
  const bool known =
      std::any_of(device.reaches.begin(), device.reaches.end(), [&arrival](const ZrReach& reach) {
        return reach.address.s_addr == arrival.from.sin_addr.s_addr &&
               reach.interfaceIndex == arrival.interfaceIndex;
      });
  if (!known && device.reaches.size() < static_cast<size_t>(options_.maxReaches)) {
    device.reaches.push_back(ZrReach{arrival.from.sin_addr, ntohs(arrival.from.sin_port),
                                     arrival.interfaceIndex, arrival.interfaceName});
  }
  for (size_t i = 0; i < options_.unicast.size(); ++i) {
    if (options_.unicast[i].s_addr == arrival.from.sin_addr.s_addr) targetAnswered_[i] = true;
  }
  for (ZrAsked& way : ways_) {
    const bool by =
        way.kind == ZrAskedKind::kDevice
            ? way.to.s_addr == arrival.from.sin_addr.s_addr
            : way.route.interfaceIndex != 0 && way.route.interfaceIndex == arrival.interfaceIndex;
    if (by) ++way.answers;
  }
  if (!first) return;
  if (options_.onDevice) options_.onDevice(device);
  if (options_.until && options_.until(device)) found_ = true;
}

void ZrDiscovery::Impl::CheckEnd() {
  if (cancelled_.load()) {
    end_ = ZrDiscoveryEnd::kCancelled;
  } else if (found_) {
    end_ = ZrDiscoveryEnd::kFound;
  } else if (options_.expect >= 0 && devices_.size() >= static_cast<size_t>(options_.expect)) {
    end_ = ZrDiscoveryEnd::kExpected;
  } else if (UnicastOnly() && std::all_of(targetAnswered_.begin(), targetAnswered_.end(),
                                          [](bool answered) { return answered; })) {
    end_ = ZrDiscoveryEnd::kAllAnswered;
  } else if (NowMs() >= startMs_ + options_.timeoutMs) {
    end_ = ZrDiscoveryEnd::kDeadline;
  }
}

bool ZrDiscovery::Impl::UnicastOnly() const {
  return !options_.unicast.empty() && !options_.broadcast && options_.directed.empty();
}

void ZrDiscovery::Cancel() {
  impl_->cancelled_.store(true);
  zrcomm::discovery::Wake(impl_->wakeFd_);
}

bool ZrDiscovery::Done() const {
  return impl_->Done();
}

ZrDiscoveryEnd ZrDiscovery::End() const {
  return impl_->end_.load();
}

const std::deque<ZrDevice>& ZrDiscovery::Devices() const {
  return impl_->devices_;
}

std::vector<ZrDevice> ZrDiscovery::DevicesFrom(size_t first) const {
  std::lock_guard<std::recursive_mutex> hold(impl_->lock_);
  const std::deque<ZrDevice>& devices = impl_->devices_;
  if (first >= devices.size()) return {};
  return std::vector<ZrDevice>(devices.begin() + static_cast<std::ptrdiff_t>(first), devices.end());
}

int ZrDiscovery::SendsMade() const {
  return impl_->sends_;
}

const std::vector<ZrAsked>& ZrDiscovery::Asked() const {
  return impl_->ways_;
}

size_t ZrDiscovery::WaysOut() const {
  return impl_->ways_.size();
}

int64_t ZrDiscovery::DatagramsReceived() const {
  return impl_->received_;
}

int64_t ZrDiscovery::DevicesOverLimit() const {
  return impl_->overLimit_;
}

const ZrDevice* ZrFindDevice(const std::deque<ZrDevice>& devices,
                             const std::vector<unsigned char>& identity) {
  for (const ZrDevice& device : devices) {
    if (device.identity == identity) return &device;
  }
  return nullptr;
}

const char* ZrDiscoveryEndText(ZrDiscoveryEnd end) {
  switch (end) {
    case ZrDiscoveryEnd::kRunning:
      return "running";
    case ZrDiscoveryEnd::kDeadline:
      return "the timeout passed";
    case ZrDiscoveryEnd::kExpected:
      return "the expected devices answered";
    case ZrDiscoveryEnd::kAllAnswered:
      return "every device asked answered";
    case ZrDiscoveryEnd::kFound:
      return "the device looked for answered";
    case ZrDiscoveryEnd::kCancelled:
      return "cancelled";
    case ZrDiscoveryEnd::kFailed:
      return "failed";
  }
  return "unknown";
}
