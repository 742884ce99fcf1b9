// The responder as an integrator uses it: a fake device in a program's own
// tests, answering information requests over real links, found by a
// discovery. Where its replies come from, where they go, and when.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <zrcomm/discovery.h>
#include <zrcomm/responder.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fake_devices.h"
#include "linked_namespaces.h"

namespace {

using zrtest::DeviceAddress;
using zrtest::kFirstLink;
using zrtest::kSecondLink;

// InformationHandler notes requests of other types too, but answers just this one.
constexpr int32_t kInformationType = 6;

// The steady clock does not jump when the system time is set, so differences between two readings
// are true spans.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The identity is the whole of field14, the bytes by which a discovery tells these devices apart.
std::vector<unsigned char> Identity(int n) {
  const ZrCommRequest record = zrtest::FakeRecord(n);
  return {record.field14, record.field14 + sizeof record.field14};
}

// Answers every information request for each of the numbered devices, each
// from its own address, and notes where each request came in.
class InformationHandler {
 public:
  explicit InformationHandler(std::vector<int> devices) : devices_(std::move(devices)) {}
  // The returned function holds a pointer to this object, so the object must outlive the responder
  // that calls it. The tests declare it before the responder for that reason.
  ZrResponder::Handler Handler() {
    return [this](const ZrArrival& request, ZrResponder::Replies& replies) {
      {
        // The handler runs on the device's thread while the test's thread may call Seen, so both
        // take the lock. The inner block frees it before the replies are queued.
        std::lock_guard<std::mutex> lock(mutex_);
        // Noted before the filter below, so refused arrivals and other types are in the set too.
        // Being a set, it shows where requests came from but not how many there were.
        seen_.insert(ZrAddressText(request.from.sin_addr) + " on " + request.interfaceName);
      }
      if (request.outcome != ZrOutcome::kAccepted || request.record.type != kInformationType) {
        return;
      }
      for (int n : devices_) EXPECT_TRUE(replies.Add(DeviceAddress(n), zrtest::FakeRecord(n)));
    };
  }
  std::set<std::string> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  std::vector<int> devices_;
  std::mutex mutex_;
  std::set<std::string> seen_;
};

// A responder running in the device namespace until it is cancelled; at
// most 20 s, so that a Cancel that does not work cannot hang the test.
class DeviceResponder {
 public:
  DeviceResponder(ZrResponder::Handler handler, ZrResponderOptions options)
      : responder_(std::move(handler), std::move(options)),
        opened_(openedPromise_.get_future()),
        thread_([this] {
          ZrStatus opened = responder_.Open();
          // Read before the move on the next line, after which the status can no longer be asked.
          const bool ok = opened.ok();
          openedPromise_.set_value(std::move(opened));
          if (ok) ran_ = responder_.Run(20000);
        }) {}
  // Runs even after a test has called Stop itself, so cancelling and joining twice has to be
  // harmless.
  ~DeviceResponder() { Stop(); }

  // Can be called once, because get() empties the future. The wait is bounded so that a thread
  // that never starts gives an error and not a hang.
  ZrStatus Opened() {
    if (opened_.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      return ZrStatus::Error(ZrErrc::kSystem, "the device thread did not start");
    }
    return opened_.get();
  }
  // Cancels the run and waits for it; the milliseconds that took.
  int64_t Stop() {
    const int64_t start = NowMs();
    responder_.Cancel();
    thread_.Join();
    return NowMs() - start;
  }
  ZrResponder& Responder() { return responder_; }
  // Written by the device's thread without a lock, so it may be read only after Stop has joined
  // that thread.
  const ZrStatus& Ran() const { return ran_; }

 private:
  // The order of the members matters. They are built from top to bottom, and the thread comes last
  // because it uses all the others as soon as it starts. The future likewise needs its promise
  // built before it.
  ZrResponder responder_;
  std::promise<ZrStatus> openedPromise_;
  std::future<ZrStatus> opened_;
  ZrStatus ran_;
  zrtest::DeviceThread thread_;
};

class Responder : public zrtest::LinkedNamespacesTest {};

TEST_F(Responder, ADiscoveryFindsItsDevicesAtTheAddressesTheyAnswerFrom) {
  struct Case {
    const char* name;
    int replyPort;  // of the responder
    int hostPort;   // of the discovery's endpoint; 0 any
  };
  // The ports go in pairs. A reply port of 0 sends each reply to the source port of its request,
  // so the discovery may then sit on any port. With a fixed reply port the discovery must listen
  // on that same port to hear anything.
  const Case cases[] = {
      {"at the agreed reply port", kZrHostPort, kZrHostPort},
      {"at the port the request came from", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InformationHandler handler({1, 2});
    ZrResponderOptions options;
    options.replyPort = c.replyPort;
    DeviceResponder device(handler.Handler(), options);
    ASSERT_TRUE(device.Opened());

    ZrEndpointOptions host;
    host.port = c.hostPort;
    ZrEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(host));
    ZrDiscoveryOptions discover;
    discover.timeoutMs = 400;
    // With no retries the request goes out once per link, which makes the counts at the end exact.
    discover.retry.retries = 0;
    ZrDiscovery discovery(endpoint, discover);
    ASSERT_TRUE(discovery.Run());

    // The interfaces are named here as the device's side sees them, while the reaches below carry
    // the host's names for the same two links.
    EXPECT_EQ(handler.Seen(), (std::set<std::string>{"198.18.0.1 on zsim", "198.19.0.1 on zsim2"}));
    ASSERT_EQ(discovery.Devices().size(), 2u);
    for (int n = 1; n <= 2; ++n) {
      SCOPED_TRACE("device " + std::to_string(n));
      const ZrDevice* found = ZrFindDevice(discovery.Devices(), Identity(n));
      ASSERT_NE(found, nullptr);
      // A multiset, so that a reach listed twice would fail the comparison and not be folded away.
      std::multiset<std::string> reaches;
      for (const ZrReach& reach : found->reaches) {
        reaches.insert(ZrAddressText(reach.address) + ":" + std::to_string(reach.port) + " on " +
                       reach.interfaceName);
      }
      const std::string from = ZrAddressText(DeviceAddress(n)) + ":19999 on ";
      // Both devices answer the request on each link, so each one is reached twice, from the same
      // address and port but over different interfaces.
      EXPECT_EQ(reaches, (std::multiset<std::string>{from + kFirstLink.hostInterface,
                                                     from + kSecondLink.hostInterface}));
    }
    // Run would go on for 20000 ms by itself, so an end within 500 ms comes from Cancel. This must
    // stay ahead of the lines below, which read what the device's thread wrote.
    EXPECT_LT(device.Stop(), 500) << "Cancel did not end the run promptly";
    EXPECT_TRUE(device.Ran()) << device.Ran().reason;
    EXPECT_EQ(device.Responder().RequestsSeen(), 2);
    // Two requests, one per link, times two devices answering each.
    EXPECT_EQ(device.Responder().RepliesSent(), 4);
    EXPECT_EQ(device.Responder().RepliesFailed(), 0);
  }
}

TEST_F(Responder, BoundToOneAddressItAnswersRequestsToThatAddress) {
  InformationHandler handler({3});
  ZrResponderOptions options;
  options.addresses = {DeviceAddress(3)};
  DeviceResponder device(handler.Handler(), options);
  ASSERT_TRUE(device.Opened());

  ZrEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open());
  ZrDiscoveryOptions discover;
  discover.timeoutMs = 2000;
  // Broadcast is off because a socket bound to a single unicast address does not receive
  // broadcasts on Linux. The request is sent straight to the device instead.
  discover.broadcast = false;
  discover.unicast = {DeviceAddress(3)};
  ZrDiscovery discovery(endpoint, discover);
  ASSERT_TRUE(discovery.Run());
  // The one address asked has answered, so the discovery ends there and does not wait out its 2000
  // ms.
  EXPECT_EQ(discovery.End(), ZrDiscoveryEnd::kAllAnswered);
  ASSERT_EQ(discovery.Devices().size(), 1u);
  EXPECT_EQ(discovery.Devices()[0].identity, Identity(3));
  EXPECT_EQ(ZrAddressText(discovery.Devices()[0].reaches.at(0).address), "198.18.1.3");
}

TEST_F(Responder, RepliesGoToTheAgreedPortWhicheverPortTheRequestCameFrom) {
  InformationHandler handler({1});
  DeviceResponder device(handler.Handler(), ZrResponderOptions{});
  ASSERT_TRUE(device.Opened());
  ZrEndpointOptions any;
  any.port = 0;
  ZrEndpoint asker;
  ASSERT_TRUE(asker.Open(any));
  // If the system happened to pick the agreed port, the test could not tell the two destinations
  // apart.
  ASSERT_NE(asker.Port(), kZrHostPort);
  ZrEndpoint listener;  // on the agreed port
  ASSERT_TRUE(listener.Open());

  ZrCommRequest ask;
  ask.type = kInformationType;
  ASSERT_TRUE(asker.Send(ask, DeviceAddress(1)));
  ZrArrival arrival;
  // The listener never asked for anything. It gets the reply only because the reply goes to the
  // agreed port.
  ASSERT_TRUE(listener.ReceiveOne(2000, &arrival));
  ASSERT_EQ(arrival.outcome, ZrOutcome::kAccepted) << arrival.reason;
  EXPECT_EQ(std::vector<unsigned char>(arrival.record.field14, arrival.record.field14 + 6),
            Identity(1));
  EXPECT_EQ(ZrAddressText(arrival.from.sin_addr), "198.18.1.1");
  EXPECT_EQ(ntohs(arrival.from.sin_port), kZrDevicePort);
  // The reply has already reached the listener, so a short wait is enough to catch a second one
  // here. A wait that runs out is still a success, with the outcome kNothing.
  ASSERT_TRUE(asker.ReceiveOne(100, &arrival));
  EXPECT_EQ(arrival.outcome, ZrOutcome::kNothing) << "a reply went to the request's port";
}

TEST_F(Responder, RepliesAreSpreadOverTheWindowAndAllArriveWithinIt) {
  constexpr int kDevices = 8;
  constexpr int kToleranceMs = 100;
  struct Case {
    int spreadMs;
    int64_t shortestSpanMs;  // from the first reply to the last
  };
  // With a window of 300 ms the first and last of the eight replies must lie at least 75 ms apart,
  // a quarter of the window. With no spread there is no lower bound.
  const Case cases[] = {{0, 0}, {300, 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE("spread " + std::to_string(c.spreadMs) + " ms");
    InformationHandler handler({1, 2, 3, 4, 5, 6, 7, 8});
    ZrResponderOptions options;
    options.spreadMs = c.spreadMs;
    // A fixed seed keeps the delays the same from run to run, so the 75 ms bound does not depend
    // on luck.
    options.seed = 7;
    ZrResponder responder(handler.Handler(), options);
    std::promise<ZrStatus> opened;
    std::atomic<bool> stop{false};
    // The event-loop form, driven by poll on the device's thread.
    zrtest::DeviceThread device([&] {
      // Opened on the device's thread and not where the responder is built, because a socket
      // belongs to the network namespace of the thread that creates it.
      opened.set_value(responder.Open());
      // An assertion that fails on the test's thread returns before stop is set. The 5 s limit
      // ends this loop even then.
      const int64_t end = NowMs() + 5000;
      while (!stop.load() && NowMs() < end) {
        std::vector<pollfd> waiters;
        for (int fd : responder.Descriptors()) waiters.push_back(pollfd{fd, POLLIN, 0});
        const int due = responder.TimeoutMs();
        // A negative due means that nothing is waiting to be sent. The wait is capped at 10 ms so
        // that stop is noticed soon: -1 gives 10, 250 gives 10, and 3 gives 3.
        poll(waiters.data(), waiters.size(), due < 0 || due > 10 ? 10 : due);
        // Called after a timeout too, not just when a descriptor is readable, since a delayed
        // reply comes due without any new input.
        if (!responder.Step()) break;
      }
    });
    std::future<ZrStatus> openedResult = opened.get_future();
    ASSERT_EQ(openedResult.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the device thread did not start";
    ASSERT_TRUE(openedResult.get());

    ZrEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open());
    ZrCommRequest ask;
    ask.type = kInformationType;
    const int64_t asked = NowMs();
    // One request to one address brings replies for all eight devices, because the handler answers
    // for each number it was given.
    ASSERT_TRUE(endpoint.Send(ask, DeviceAddress(1)));
    std::vector<int64_t> arrivedMs;
    std::set<std::string> from;
    // The time limit ends the loop when replies are lost. The size check below then reports the
    // shortfall.
    while (arrivedMs.size() < kDevices && NowMs() - asked < c.spreadMs + 2000) {
      ZrArrival arrival;
      ASSERT_TRUE(endpoint.ReceiveOne(50, &arrival));
      if (arrival.outcome != ZrOutcome::kAccepted) continue;
      arrivedMs.push_back(NowMs() - asked);
      from.insert(ZrAddressText(arrival.from.sin_addr));
    }
    stop.store(true);
    // Joined before the count of sent replies is read, so the device's thread can no longer change
    // it.
    device.Join();

    ASSERT_EQ(arrivedMs.size(), static_cast<size_t>(kDevices));
    EXPECT_EQ(from.size(), static_cast<size_t>(kDevices)) << "each from its own address";
    // The last reply may come up to 100 ms after the window closes, so by 400 ms for the 300 ms
    // window.
    EXPECT_LE(arrivedMs.back(), c.spreadMs + kToleranceMs);
    EXPECT_GE(arrivedMs.back() - arrivedMs.front(), c.shortestSpanMs) << "all came at once";
    EXPECT_EQ(responder.RepliesSent(), kDevices);
  }
}

}  // namespace

namespace {

// A handler tried without a socket: each reply where it leaves from, in
// order, composed as a record or taken as bytes; a refused record queues
// nothing.
TEST(ResponderReplies, AHandlerIsTriedWithoutASocket) {
  const ZrResponder::Handler handler = [](const ZrArrival& request, ZrResponder::Replies& replies) {
    if (request.outcome != ZrOutcome::kAccepted) return;
    // The ASSERT macros return from the enclosing function without a value, which works here
    // because the handler returns nothing.
    ASSERT_TRUE(replies.Add(DeviceAddress(1), zrtest::FakeRecord(1)));
    const unsigned char raw[] = {1, 2, 3};
    replies.AddDatagram(DeviceAddress(2), raw, sizeof raw);
    ZrCommRequest unknown;
    unknown.type = 9999;  // no layout: refused
    EXPECT_FALSE(replies.Add(DeviceAddress(3), unknown));
  };
  ZrArrival request;
  request.outcome = ZrOutcome::kAccepted;
  const std::vector<ZrResponder::Reply> replies = ZrResponder::RepliesTo(handler, request);
  // Three replies were offered and two are queued: the type without a layout was refused and left
  // no gap. The size is asserted first because the lines below index into the vector.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].from.s_addr, DeviceAddress(1).s_addr);
  std::vector<unsigned char> composed;
  ASSERT_TRUE(ZrComposeDatagram(zrtest::FakeRecord(1), &composed));
  // A reply added as a record holds the same bytes that composing the record by hand gives, while
  // the raw one below is passed on untouched.
  EXPECT_EQ(replies[0].bytes, composed);
  EXPECT_EQ(replies[1].from.s_addr, DeviceAddress(2).s_addr);
  EXPECT_EQ(replies[1].bytes, (std::vector<unsigned char>{1, 2, 3}));

  // The same handler now returns at its first line, and no replies means an empty list.
  request.outcome = ZrOutcome::kRefused;
  EXPECT_TRUE(ZrResponder::RepliesTo(handler, request).empty());
}

}  // namespace
