// The device side: requests in, the handler's replies out, each at its due
// time within the spread window.
#include "zrcomm/responder.h"

#include <algorithm>
#include <atomic>
#include <queue>
#include <random>

#include "clock.h"
#include "range_text.h"
#include "run_steps.h"
#include "wake_event.h"
#include "zrcomm/limits.h"

using zrcomm::discovery::MonotonicMs;

namespace {

// Sizes both arrivals_ and each receive in Step, where a count below it means that the endpoint
// has nothing more waiting.
constexpr int kBatch = 64;
// Bounds what one endpoint can take in a step: 16 batches of 64 are 1024 requests, after which the
// next endpoint and the replies that are due get their turn.
constexpr int kBatchesPerStep = 16;

ZrStatus Invalid(const std::string& reason) {
  return ZrStatus::Error(ZrErrc::kInvalidArgument, reason);
}

using Reply = ZrResponder::Reply;

}  // namespace

// The replies of one request, as the handler adds them.
struct ZrResponder::Replies::Queue {
  std::vector<Reply> replies;
};

// Only a reply that could be composed is queued; on a failure the queue stays as it was and the
// handler gets the reason.
ZrStatus ZrResponder::Replies::Add(in_addr from, const ZrCommRequest& reply) {
  Reply composed{from, {}};
  ZrStatus status = ZrComposeDatagram(reply, &composed.bytes);
  if (status) queue_.replies.push_back(std::move(composed));
  return status;
}

// Copies the bytes, uncomposed and unchecked, so the handler may reuse its buffer at once.
void ZrResponder::Replies::AddDatagram(in_addr from, const unsigned char* data, size_t size) {
  queue_.replies.push_back(Reply{from, std::vector<unsigned char>(data, data + size)});
}

// Runs the handler alone, with no socket, delay or limit on pending replies. The queue lives in
// this call, so a handler must not keep the Replies it is given.
std::vector<ZrResponder::Reply> ZrResponder::RepliesTo(const Handler& handler,
                                                       const ZrArrival& request) {
  Replies::Queue queue;
  Replies replies(queue);
  handler(request, replies);
  return std::move(queue.replies);
}

struct ZrResponder::Impl {
  struct Pending {
    int64_t dueMs;
    uint64_t order;
    // An index into endpoints_: the reply leaves through the endpoint that its request came in on.
    size_t endpoint;
    sockaddr_in to;
    Reply reply;
    // With std::greater this puts the earliest reply on top of the queue. Equal times fall back to
    // the order of queueing: due 100 with order 7 goes before due 100 with order 8, and both
    // before due 101.
    bool operator>(const Pending& other) const {
      return dueMs != other.dueMs ? dueMs > other.dueMs : order > other.order;
    }
  };

  // A seed other than 0 makes the sequence of delays repeatable. A constructor cannot return a
  // status, so a wake-up event that could not be made is reported by Open.
  Impl(Handler handler, ZrResponderOptions options)
      : handler_(std::move(handler)),
        options_(std::move(options)),
        arrivals_(kBatch),
        random_(options_.seed != 0 ? options_.seed : zrcomm::discovery::FreshSeed()),
        wakeFd_(zrcomm::discovery::OpenWakeEvent()) {}
  ~Impl() { zrcomm::discovery::CloseWakeEvent(wakeFd_); }

  ZrStatus Open();
  ZrStatus Step();
  void SendDue(int64_t nowMs);

  Handler handler_;
  ZrResponderOptions options_;
  std::vector<std::unique_ptr<ZrEndpoint>> endpoints_;
  std::vector<ZrArrival> arrivals_;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending_;
  std::mt19937_64 random_;
  uint64_t order_ = 0;
  // Set by Cancel, read by the loop under Run, and cleared by Run when it ends.
  std::atomic<bool> cancelled_{false};
  int wakeFd_ = -1;
  // Read from any thread while another steps.
  std::atomic<int64_t> requests_{0};
  std::atomic<int64_t> replies_{0};
  std::atomic<int64_t> failed_{0};
  std::atomic<int64_t> dropped_{0};
  // Not atomic like the counters above: it belongs to the thread that steps.
  ZrStatus lastFailure_;
};

ZrResponder::ZrResponder(Handler handler, ZrResponderOptions options)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(options))) {}

ZrResponder::~ZrResponder() = default;

ZrStatus ZrResponder::Open() {
  return impl_->Open();
}

ZrStatus ZrResponder::Impl::Open() {
  // Comes before the checks, so that a refused option leaves the responder closed, and so that the
  // old sockets give up their port before it is bound again.
  endpoints_.clear();
  if (!kZrPorts.Holds(options_.port)) {
    return Invalid("the device port must be " + zrcomm::discovery::RangeText(kZrPorts) + ", not " +
                   std::to_string(options_.port));
  }
  if (!kZrResponderReplyPorts.Holds(options_.replyPort)) {
    return Invalid("the reply port must be " + std::to_string(kZrResponderReplyPorts.least) +
                   " (the requester's) to " + std::to_string(kZrResponderReplyPorts.most) +
                   ", not " + std::to_string(options_.replyPort));
  }
  if (options_.maxPendingReplies < 1) {
    return Invalid("maxPendingReplies must be at least 1, not " +
                   std::to_string(options_.maxPendingReplies));
  }
  if (!kZrResponderSpreadMs.Holds(options_.spreadMs)) {
    return Invalid("the spread must be " + zrcomm::discovery::RangeText(kZrResponderSpreadMs) +
                   " ms, not " + std::to_string(options_.spreadMs));
  }
  if (wakeFd_ < 0) return ZrStatus::Error(ZrErrc::kSystem, "cannot make the wake-up event");
  std::vector<in_addr> addresses = options_.addresses;
  if (addresses.empty()) addresses.push_back(in_addr{});
  for (const in_addr& address : addresses) {
    ZrEndpointOptions endpoint;
    endpoint.port = options_.port;
    endpoint.bindAddress = address;
    endpoint.receiveBufferBytes = options_.receiveBufferBytes;
    endpoint.batch = kBatch;
    // A device's port is its own: two responders on one address would
    // both answer every request.
    endpoint.sharePort = false;
    auto opened = std::make_unique<ZrEndpoint>();
    ZrStatus status = opened->Open(endpoint);
    if (!status) {
      // All addresses or none: Step and Run take an empty list to mean "not open", so a partly
      // opened one must not stay behind.
      endpoints_.clear();
      return status;
    }
    endpoints_.push_back(std::move(opened));
  }
  return ZrStatus::Ok();
}

// The wake-up event is in the list so that Cancel can end a wait on it. Open replaces the
// endpoints, so fetch the list again after it.
std::vector<int> ZrResponder::Descriptors() const {
  std::vector<int> fds;
  for (const auto& endpoint : impl_->endpoints_) fds.push_back(endpoint->Descriptor());
  fds.push_back(impl_->wakeFd_);
  return fds;
}

// -1 lets the wait last until something arrives. A reply due at 1050 gives 50 when the clock reads
// 1000, and 0 once it is overdue.
int ZrResponder::TimeoutMs() const {
  if (impl_->pending_.empty()) return -1;
  return static_cast<int>(std::max<int64_t>(0, impl_->pending_.top().dueMs - MonotonicMs()));
}

ZrStatus ZrResponder::Step() {
  return impl_->Step();
}

ZrStatus ZrResponder::Impl::Step() {
  if (endpoints_.empty()) return ZrStatus::Error(ZrErrc::kClosed, "the responder is not open");
  std::uniform_int_distribution<int> delay(0, options_.spreadMs);
  for (size_t e = 0; e < endpoints_.size(); ++e) {
    for (int batch = 0; batch < kBatchesPerStep; ++batch) {
      ZrReceived received = endpoints_[e]->Receive(0, arrivals_.data(), kBatch);
      if (!received) return std::move(received.status);
      const int count = received.count;
      // One reading serves the whole batch, so the time handlers take does not push back the due
      // times of later requests in it.
      const int64_t now = MonotonicMs();
      for (int i = 0; i < count; ++i) {
        const ZrArrival& request = arrivals_[static_cast<size_t>(i)];
        ++requests_;
        Replies::Queue queue;
        Replies replies(queue);
        handler_(request, replies);
        sockaddr_in to = request.from;
        // Port 0 in the options keeps the port that the request was sent from.
        if (options_.replyPort != 0) to.sin_port = htons(static_cast<uint16_t>(options_.replyPort));
        for (Reply& reply : queue.replies) {
          // The limit covers the replies of all endpoints together, and at the limit the new reply
          // is dropped, not an older one. The cast holds because Open refuses a limit below 1.
          if (pending_.size() >= static_cast<size_t>(options_.maxPendingReplies)) {
            ++dropped_;
            continue;
          }
          // Each reply draws its own delay, both ends included: with a spread of 200 and now at
          // 1000 it is due from 1000 to 1200, so two replies to one request may leave in either
          // order.
          const int64_t due = options_.spreadMs > 0 ? now + delay(random_) : now;
          pending_.push(Pending{due, order_++, e, to, std::move(reply)});
        }
      }
      if (count < kBatch) break;
    }
  }
  // The clock is read again after the handlers ran, so replies without a spread are already due
  // and leave in this same step.
  SendDue(MonotonicMs());
  return ZrStatus::Ok();
}

void ZrResponder::Impl::SendDue(int64_t nowMs) {
  while (!pending_.empty() && pending_.top().dueMs <= nowMs) {
    // A reference into the queue, so the pop has to wait until the send and its accounting are
    // over. A failed reply is popped too: it is counted, not tried again.
    const Pending& due = pending_.top();
    ZrStatus sent = endpoints_[due.endpoint]->SendDatagram(
        due.reply.bytes.data(), due.reply.bytes.size(), due.to.sin_addr, ntohs(due.to.sin_port),
        ZrRoute{due.reply.from, 0});
    if (sent) {
      ++replies_;
    } else {
      ++failed_;
      lastFailure_ = std::move(sent);
    }
    pending_.pop();
  }
}

ZrStatus ZrResponder::Run(int durationMs, const ZrRunHooks& hooks) {
  if (ZrStatus checked = zrcomm::discovery::CheckRunHooks(hooks); !checked) return checked;
  if (impl_->endpoints_.empty()) {
    ZrStatus opened = Open();
    if (!opened) return opened;
  }
  // A negative duration becomes -1, which RunSteps takes as no end.
  const int64_t end = durationMs >= 0 ? MonotonicMs() + durationMs : -1;
  zrcomm::discovery::Steps steps;
  steps.done = [this] { return impl_->cancelled_.load(); };
  steps.timeoutMs = [this] { return TimeoutMs(); };
  steps.step = [this] { return Step(); };
  steps.cancel = [this] { Cancel(); };
  ZrStatus ran = zrcomm::discovery::RunSteps(Descriptors(), steps, hooks, end);
  // A Cancel ends one run: the next runs again.
  if (impl_->cancelled_.exchange(false)) zrcomm::discovery::DrainWakeEvent(impl_->wakeFd_);
  return ran;
}

// The flag is set before the wake, so that the woken loop finds it. A Cancel that comes before Run
// is kept, and that run ends without a step.
void ZrResponder::Cancel() {
  impl_->cancelled_.store(true);
  zrcomm::discovery::Wake(impl_->wakeFd_);
}

int64_t ZrResponder::RequestsSeen() const {
  return impl_->requests_;
}

int64_t ZrResponder::RepliesSent() const {
  return impl_->replies_;
}

int64_t ZrResponder::RepliesFailed() const {
  return impl_->failed_;
}

int64_t ZrResponder::RepliesDropped() const {
  return impl_->dropped_;
}

// The reference stays valid as long as the responder, but the next failed send overwrites what it
// shows; a send that succeeds leaves it alone.
const ZrStatus& ZrResponder::LastSendFailure() const {
  return impl_->lastFailure_;
}

// The index is not checked: it must be below EndpointCount(). Endpoints stand in the order of the
// addresses in the options, and the reference ends with the next Open.
ZrEndpoint& ZrResponder::Endpoint(size_t i) {
  return *impl_->endpoints_[i];
}

size_t ZrResponder::EndpointCount() const {
  return impl_->endpoints_.size();
}
