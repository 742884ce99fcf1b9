// Discovery: the sends on every way out at the retry schedule's times, the
// answers taken in batches and folded into one device per identity, and the
// end by deadline, expected count, answered targets or cancellation.
#include "zrcomm/discovery.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "clock.h"
#include "wake_event.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/layouts.h"

using zrcomm::discovery::MonotonicMs;

namespace {

constexpr int kBatch = 64;
// Batches taken per Step before the sends and the deadline are looked at
// again, so that a flood of datagrams cannot hold a retry or the end back.
constexpr int kBatchesPerStep = 16;
constexpr int kMaxTimeoutMs = 3600000;

ZrStatus Invalid(const std::string& reason) {
  return ZrStatus::Error(ZrErrc::kInvalidArgument, reason);
}

in_addr LimitedBroadcast() {
  in_addr address{};
  address.s_addr = htonl(INADDR_BROADCAST);
  return address;
}

}  // namespace

// One destination of every send, and the route it leaves by.
struct ZrDiscovery::Way {
  in_addr to;
  ZrRoute route;
};

ZrDiscovery::ZrDiscovery(ZrEndpoint& endpoint, ZrDiscoveryOptions options)
    : endpoint_(endpoint),
      options_(std::move(options)),
      wakeFd_(zrcomm::discovery::OpenWakeEvent()) {}

ZrDiscovery::~ZrDiscovery() {
  zrcomm::discovery::CloseWakeEvent(wakeFd_);
}

int64_t ZrDiscovery::NowMs() const {
  return MonotonicMs();
}

ZrStatus ZrDiscovery::Start() {
  if (startMs_ >= 0) return Invalid("the discovery has already started");
  // A refused start ends the discovery, so that a loop waiting for Done
  // does not wait forever.
  ZrStatus started = Begin();
  if (!started) end_ = ZrDiscoveryEnd::kFailed;
  return started;
}

ZrStatus ZrDiscovery::Begin() {
  const ZrDiscoveryOptions& o = options_;
  if (o.timeoutMs < 1 || o.timeoutMs > kMaxTimeoutMs) {
    return Invalid("the timeout must be 1 to 3600000 ms, not " + std::to_string(o.timeoutMs));
  }
  if (ZrStatus retry = ZrCheckRetryPolicy(o.retry); !retry) return retry;
  if (o.expect < -1)
    return Invalid("expect must be -1 (none) or a count, not " + std::to_string(o.expect));
  if (o.maxDevices < 1 || o.maxReaches < 1) {
    return Invalid("maxDevices and maxReaches must be at least 1");
  }
  if (o.devicePort < 1 || o.devicePort > 65535) {
    return Invalid("the device port must be 1 to 65535, not " + std::to_string(o.devicePort));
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
    for (const ZrLocalAddress& local : interfaces)
      ways_.push_back(Way{LimitedBroadcast(), local.Route()});
  }
  for (const in_addr& to : o.directed) {
    // From the address on that subnet, so that it leaves by the right link.
    const ZrLocalAddress* subnet = ZrSubnetOf(locals, to);
    ways_.push_back(Way{to, subnet != nullptr ? subnet->Route() : ZrRoute{}});
  }
  for (const in_addr& to : o.unicast) ways_.push_back(Way{to, ZrRoute{}});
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

ZrStatus ZrDiscovery::SendAll() {
  bool anySent = ways_.empty();
  ZrStatus last;
  for (const Way& way : ways_) {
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

ZrStatus ZrDiscovery::Run() {
  if (startMs_ < 0) {
    ZrStatus started = Start();
    if (!started) return started;
  }
  zrcomm::discovery::ReadableWaiter waiter(Descriptors());
  while (!Done()) {
    waiter.Wait(TimeoutMs());
    ZrStatus stepped = Step();
    if (!stepped) return stepped;
  }
  return ZrStatus::Ok();
}

std::vector<int> ZrDiscovery::Descriptors() const {
  return {endpoint_.Descriptor(), wakeFd_};
}

int ZrDiscovery::TimeoutMs() const {
  if (Done()) return -1;
  if (startMs_ < 0 || cancelled_.load()) return 0;
  int64_t due = startMs_ + options_.timeoutMs;
  if (nextSend_ < sendTimes_.size()) due = std::min(due, startMs_ + sendTimes_[nextSend_]);
  return static_cast<int>(std::max<int64_t>(0, due - NowMs()));
}

ZrStatus ZrDiscovery::Step() {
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

void ZrDiscovery::Take(const ZrArrival& arrival) {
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
  if (!first) return;
  if (options_.onDevice) options_.onDevice(device);
  if (options_.until && options_.until(device)) found_ = true;
}

void ZrDiscovery::CheckEnd() {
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

size_t ZrDiscovery::WaysOut() const {
  return ways_.size();
}

bool ZrDiscovery::UnicastOnly() const {
  return !options_.unicast.empty() && !options_.broadcast && options_.directed.empty();
}

void ZrDiscovery::Cancel() {
  cancelled_.store(true);
  zrcomm::discovery::Wake(wakeFd_);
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
