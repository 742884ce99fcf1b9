// Discovery over two real links, against fake devices that know nothing of
// the discovery layer: what it sends, from where and to where, what it
// lists, and when it ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zrcomm/discovery.h>
#include <zrcomm/interfaces.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_devices.h"
#include "linked_namespaces.h"
#include "reason_matchers.h"

namespace {

using ::testing::HasSubstr;
using zrtest::DeviceAddress;
using zrtest::FakeDevice;
using zrtest::FakeDevices;
using zrtest::kFirstLink;
using zrtest::kSecondLink;

// Passed to ArrivalsOfType so that the lists of requests seen leave out arrivals of other types.
constexpr int32_t kInformationType = 6;
// Bounds a wait in a test that is failing; the links deliver at once.
constexpr int kArrivalWaitMs = 2000;
// How far past its deadline a discovery may end.
constexpr int kDeadlineToleranceMs = 50;

using Discovery = zrtest::LinkedNamespacesEndpointTest;

// Devices 1 to count, each at its own address, answering at once.
std::vector<FakeDevice> Devices(int count) {
  // Device n sits at position n - 1, which matters where a test uses positions, as with
  // AnswersSent(0) for device 1. A count of 0 gives an empty list.
  std::vector<FakeDevice> devices;
  for (int n = 1; n <= count; ++n) {
    FakeDevice fake;
    fake.address = DeviceAddress(n);
    fake.record = zrtest::FakeRecord(n);
    devices.push_back(fake);
  }
  return devices;
}

std::vector<unsigned char> Identity(int n) {
  const ZrCommRequest record = zrtest::FakeRecord(n);
  // The identity is the whole of field14, byte for byte, which is what a listed device's
  // `identity` is compared with.
  return {record.field14, record.field14 + sizeof record.field14};
}

// A discovery with a fixed schedule: no jitter, a fixed seed.
ZrDiscoveryOptions Options(int timeoutMs, int retries = 0, int firstMs = 100) {
  // Rounds come at a constant distance: Options(300, 2, 100) asks at about 0, 100 and 200 ms and
  // ends at 300. `retries` counts the rounds after the first, so 2 means three rounds.
  ZrDiscoveryOptions options;
  options.timeoutMs = timeoutMs;
  options.retry.retries = retries;
  options.retry.firstMs = firstMs;
  options.retry.growth = 1;
  options.retry.jitter = 0;
  options.seed = 1;
  return options;
}

std::vector<ZrLocalAddress> Interfaces(const std::vector<std::string>& names) {
  std::vector<ZrLocalAddress> chosen;
  const ZrStatus status = ZrSelectInterfaces(names, &chosen);
  // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns
  // a value. After a failure the test goes on with whatever is in `chosen`.
  EXPECT_TRUE(status) << status.reason;
  return chosen;
}

// The steady clock isn't moved by changes to the system time. Cutting to whole milliseconds keeps
// lower bounds valid: from 10.9 to 310.9 ms gives 310 - 10 = 300, so a wait of at least 300 ms
// never reads as less.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// "address:port on interface" of each way a device was reached, sorted; a
// way listed twice shows twice.
std::multiset<std::string> Reaches(const ZrDevice& device) {
  std::multiset<std::string> reaches;
  for (const ZrReach& reach : device.reaches) {
    reaches.insert(ZrAddressText(reach.address) + ":" + std::to_string(reach.port) + " on " +
                   reach.interfaceName);
  }
  return reaches;
}

// Builds the same text as Reaches, so the two can be compared directly. A device has one address
// on both links, so its two ways differ only in the interface name.
std::string Reach(int device, const zrtest::Link& link) {
  return ZrAddressText(DeviceAddress(device)) + ":19999 on " + link.hostInterface;
}

// "from -> to on interface" of every information request the devices got.
std::multiset<std::string> RequestsSeen(const FakeDevices& devices) {
  std::multiset<std::string> seen;
  for (const zrtest::DeviceArrival& arrival : devices.ArrivalsOfType(kInformationType)) {
    seen.insert(arrival.from + " -> " + arrival.to + " on " + arrival.interfaceName);
  }
  return seen;
}

bool HasDefaultRoute() {
  std::ifstream routes("/proc/net/route");
  std::string line;
  // If the file can't be opened, this read and those in the loop fail and the answer is false.
  std::getline(routes, line);  // the column names
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string interface, destination;
    fields >> interface >> destination;
    // The kernel writes destinations as eight hex digits, and the default route's is all zeros.
    if (destination == "00000000") return true;
  }
  return false;
}

TEST_F(Discovery, OverTwoLinksEveryDeviceIsListedOnceWithBothWays) {
  FakeDevices devices(Devices(4));
  ASSERT_TRUE(devices.Listening());
  ZrDiscovery discovery(endpoint_, Options(500));
  // Nothing here tells the discovery how many devices to expect, so it can't know that the fourth
  // was the last and runs to its deadline.
  const ZrStatus status = discovery.Run();
  ASSERT_TRUE(status) << status.reason;
  EXPECT_EQ(discovery.End(), ZrDiscoveryEnd::kDeadline);

  ASSERT_EQ(discovery.Devices().size(), 4u);
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE("device " + std::to_string(n));
    const ZrDevice* device = ZrFindDevice(discovery.Devices(), Identity(n));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Reaches(*device),
              (std::multiset<std::string>{Reach(n, kFirstLink), Reach(n, kSecondLink)}));
    // One round sends one request per link, and the device answers both. The answers are counted
    // on one entry instead of making two.
    EXPECT_EQ(device->answers, 2);
    EXPECT_STREQ(device->Record().field05, zrtest::FakeRecord(n).field05);
  }
}

TEST_F(Discovery, WithoutADefaultRouteEachBroadcastLeavesFromItsInterfacesOwnAddress) {
  ASSERT_FALSE(HasDefaultRoute());
  // Here a broadcast that names no interface has no way out at all.
  const int plain = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  // Without this option the send would be refused with EACCES for being a broadcast, and the
  // ENETUNREACH below would say nothing about routes.
  setsockopt(plain, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in everyone{};
  everyone.sin_family = AF_INET;
  everyone.sin_port = htons(kZrDevicePort);
  everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  const char byte = 0;
  EXPECT_LT(sendto(plain, &byte, 1, 0, reinterpret_cast<sockaddr*>(&everyone), sizeof everyone), 0);
  // Checked before close, which could overwrite errno.
  EXPECT_EQ(errno, ENETUNREACH);
  close(plain);

  FakeDevices devices(Devices(2));
  ASSERT_TRUE(devices.Listening());
  ZrDiscovery discovery(endpoint_, Options(300));
  ASSERT_TRUE(discovery.Run());
  EXPECT_EQ(discovery.Devices().size(), 2u);
  // One round over two interfaces makes two sends, and the list below shows each leaving with the
  // address of its own interface.
  EXPECT_EQ(discovery.SendsMade(), 2);
  EXPECT_EQ(RequestsSeen(devices),
            (std::multiset<std::string>{"198.18.0.1 -> 255.255.255.255 on zsim",
                                        "198.19.0.1 -> 255.255.255.255 on zsim2"}));
}

TEST_F(Discovery, ADirectedBroadcastGoesOutOnItsSubnetAlone) {
  FakeDevices devices(Devices(3));
  ASSERT_TRUE(devices.Listening());
  ZrDiscoveryOptions options = Options(300);
  // Broadcasting is on unless turned off, and would add a request on each link to the directed
  // one.
  options.broadcast = false;
  options.directed = {zrtest::Address(kSecondLink.broadcast)};
  ZrDiscovery discovery(endpoint_, options);
  ASSERT_TRUE(discovery.Run());

  EXPECT_EQ(RequestsSeen(devices),
            (std::multiset<std::string>{"198.19.0.1 -> 198.19.255.255 on zsim2"}));
  ASSERT_EQ(discovery.Devices().size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    const ZrDevice* device = ZrFindDevice(discovery.Devices(), Identity(n));
    ASSERT_NE(device, nullptr) << "device " << n;
    // The single way listed is the second link, though the devices listen on both: the reach
    // records where the answer came in.
    EXPECT_EQ(Reaches(*device), (std::multiset<std::string>{Reach(n, kSecondLink)}));
  }
}

TEST_F(Discovery, AskingOnlyUnicastTargetsEndsWhenEveryTargetAnswered) {
  struct Case {
    const char* name;
    // The numbers are turned into addresses by DeviceAddress, so 9 becomes a target that stays
    // silent.
    std::vector<int> targets;  // device numbers; 9 has no device
    ZrDiscoveryEnd end;
    size_t found;
  };
  const Case cases[] = {
      {"every target answers", {1, 3}, ZrDiscoveryEnd::kAllAnswered, 2},
      {"one target is silent", {1, 9}, ZrDiscoveryEnd::kDeadline, 1},
  };
  constexpr int kTimeoutMs = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevices devices(Devices(4));
    ASSERT_TRUE(devices.Listening());
    // Retries are due at about 250 and 500 ms, inside the 600 ms limit. An end before 250 ms
    // therefore shows that the answers ended the run before a retry was made.
    ZrDiscoveryOptions options = Options(kTimeoutMs, 2, 250);
    options.broadcast = false;
    for (int n : c.targets) options.unicast.push_back(DeviceAddress(n));
    ZrDiscovery discovery(endpoint_, options);
    const int64_t start = NowMs();
    ASSERT_TRUE(discovery.Run());
    const int64_t elapsed = NowMs() - start;
    EXPECT_EQ(discovery.End(), c.end) << ZrDiscoveryEndText(discovery.End());
    EXPECT_EQ(discovery.Devices().size(), c.found);
    if (c.end == ZrDiscoveryEnd::kAllAnswered) {
      // Before the first retry was due: one request to each target.
      EXPECT_LT(elapsed, 250);
      // A unicast target is asked once per round, not once per link, so two targets make two
      // sends.
      EXPECT_EQ(discovery.SendsMade(), 2);
      EXPECT_EQ(RequestsSeen(devices),
                (std::multiset<std::string>{"198.18.0.1 -> 198.18.1.1 on zsim",
                                            "198.18.0.1 -> 198.18.1.3 on zsim"}));
    } else {
      // One silent target keeps the run open for the whole timeout, even though device 1 answered.
      EXPECT_GE(elapsed, kTimeoutMs);
    }
    // Positions 1 and 3 are devices 2 and 4, which are targets in neither case. An answer from
    // them would mean that something other than the unicast requests went out.
    for (size_t d : {1, 3}) EXPECT_EQ(devices.AnswersSent(d), 0) << "device " << d + 1;
  }
}

TEST_F(Discovery, ADeviceThatAnswersEveryRetryIsListedOnceWithItsAnswersCounted) {
  for (int retries : {0, 1, 3}) {
    SCOPED_TRACE(std::to_string(retries) + " retries");
    FakeDevices devices(Devices(1));
    ASSERT_TRUE(devices.Listening());
    // The deadline stays 250 ms behind the last round. With 3 retries the rounds come at about 0,
    // 60, 120 and 180 ms and the end at 430, so the last answer has time to arrive and be counted.
    ZrDiscoveryOptions options = Options(60 * retries + 250, retries, 60);
    // With one interface a round is one request, so sends and answers both come to retries + 1.
    options.interfaces = Interfaces({kFirstLink.hostInterface});
    int firstSeen = 0;
    // Called when a device is first listed, not for each answer: with 3 retries the device gives 4
    // answers and firstSeen still ends at 1.
    options.onDevice = [&firstSeen](const ZrDevice&) { ++firstSeen; };
    ZrDiscovery discovery(endpoint_, options);
    ASSERT_TRUE(discovery.Run());

    EXPECT_EQ(discovery.SendsMade(), retries + 1);
    EXPECT_EQ(devices.AnswersSent(0), retries + 1);
    ASSERT_EQ(discovery.Devices().size(), 1u);
    const ZrDevice& device = discovery.Devices().front();
    EXPECT_EQ(device.identity, Identity(1));
    EXPECT_EQ(device.answers, retries + 1);
    EXPECT_EQ(Reaches(device), (std::multiset<std::string>{Reach(1, kFirstLink)}));
    EXPECT_EQ(firstSeen, 1);
  }
}

TEST_F(Discovery, TheDeadlineIsKeptWhetherDevicesKeepAnsweringOrNoneDo) {
  struct Case {
    const char* name;
    int devices;
    int repeatEveryMs;
  };
  const Case cases[] = {
      {"no device answers", 0, 0},
      {"four devices answer every 2 ms", 4, 2},
  };
  constexpr int kTimeoutMs = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FakeDevice> fakes = Devices(c.devices);
    // Repeated answers keep the socket readable nearly all the time, which would make a loop
    // overrun if it looked at the clock only when there was nothing to read.
    for (FakeDevice& fake : fakes) fake.repeatEveryMs = c.repeatEveryMs;
    FakeDevices devices(fakes);
    ASSERT_TRUE(devices.Listening());
    ZrDiscovery discovery(endpoint_, Options(kTimeoutMs, 2, 100));
    const int64_t start = NowMs();
    ASSERT_TRUE(discovery.Run());
    const int64_t elapsed = NowMs() - start;
    EXPECT_EQ(discovery.End(), ZrDiscoveryEnd::kDeadline);
    EXPECT_GE(elapsed, kTimeoutMs);
    // With the 50 ms tolerance the run must end between 300 and 350 ms after it began, silent or
    // flooded.
    EXPECT_LE(elapsed, kTimeoutMs + kDeadlineToleranceMs);
    EXPECT_EQ(discovery.Devices().size(), static_cast<size_t>(c.devices));
    EXPECT_EQ(discovery.SendsMade(), 2 * 3) << "three rounds on two links";
    if (c.devices > 0) {
      // Guards the test itself: without a steady stream of answers the second case would prove no
      // more than the first. Four devices at one answer per 2 ms come to about 600 in 300 ms, so
      // 100 is a loose floor.
      EXPECT_GT(discovery.DatagramsReceived(), 100) << "the devices did not keep answering";
    }
  }
}

TEST_F(Discovery, ExpectEndsTheDiscoveryOnceThatManyDevicesAnswered) {
  std::vector<FakeDevice> fakes = Devices(4);
  // The second device answers at 100 ms and completes the expected two. The others come 1400 ms
  // later, so an end before 1500 ms shows that the run waited neither for them nor for its 3000 ms
  // deadline.
  const int delays[] = {0, 100, 1500, 1500};
  for (size_t i = 0; i < fakes.size(); ++i) fakes[i].delayMs = delays[i];
  FakeDevices devices(fakes);
  ASSERT_TRUE(devices.Listening());
  ZrDiscoveryOptions options = Options(3000);
  options.interfaces = Interfaces({kFirstLink.hostInterface});
  options.expect = 2;
  ZrDiscovery discovery(endpoint_, options);
  const int64_t start = NowMs();
  ASSERT_TRUE(discovery.Run());
  const int64_t elapsed = NowMs() - start;
  EXPECT_EQ(discovery.End(), ZrDiscoveryEnd::kExpected);
  EXPECT_GE(elapsed, 100);
  EXPECT_LT(elapsed, 1500);
  ASSERT_EQ(discovery.Devices().size(), 2u);
  // Devices are listed in the order of their first answers, which the delays of 0 and 100 ms fix
  // here.
  EXPECT_EQ(discovery.Devices()[0].identity, Identity(1));
  EXPECT_EQ(discovery.Devices()[1].identity, Identity(2));
}

TEST_F(Discovery, AnEventLoopDrivesItWithEpoll) {
  std::vector<FakeDevice> fakes = Devices(4);
  // The answers come at about 0, 40, 80 and 120 ms, all before the first retry at 1000 ms. That is
  // why a single send is expected at the end.
  for (size_t i = 0; i < fakes.size(); ++i) fakes[i].delayMs = 40 * static_cast<int>(i);
  FakeDevices devices(fakes);
  ASSERT_TRUE(devices.Listening());
  ZrDiscoveryOptions options = Options(3000, 2, 1000);
  options.interfaces = Interfaces({kFirstLink.hostInterface});
  options.expect = 4;
  ZrDiscovery discovery(endpoint_, options);
  // Start returns once the discovery is under way; from here it advances only when the loop calls
  // Step.
  ASSERT_TRUE(discovery.Start());
  EXPECT_GT(discovery.TimeoutMs(), 0);
  EXPECT_LE(discovery.TimeoutMs(), 1000) << "the first retry is due then";

  const int poller = epoll_create1(EPOLL_CLOEXEC);
  ASSERT_GE(poller, 0);
  // Start comes first, then the descriptors are read and registered. The list is kept to be
  // compared at the end.
  const std::vector<int> watched = discovery.Descriptors();
  ASSERT_FALSE(watched.empty());
  for (int fd : watched) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ASSERT_EQ(epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event), 0);
  }
  int readableWakes = 0;
  // The limit on turns lets a failing test end instead of spinning for ever when Done never
  // becomes true.
  for (int turn = 0; turn < 1000 && !discovery.Done(); ++turn) {
    epoll_event events[4];
    // The timeout is asked for again each turn, because the next retry or the deadline draws
    // nearer while answers come in.
    const int ready = epoll_wait(poller, events, 4, discovery.TimeoutMs());
    if (ready > 0) ++readableWakes;
    // Step is called after a timeout as well as after a readable wake, since retries and the
    // deadline fall due without any datagram.
    ASSERT_TRUE(discovery.Step());
  }
  close(poller);

  EXPECT_EQ(discovery.End(), ZrDiscoveryEnd::kExpected);
  EXPECT_EQ(discovery.Devices().size(), 4u);
  // Were this 0, the discovery would have advanced on timeouts alone and the descriptors would
  // have been of no use to the loop.
  EXPECT_GE(readableWakes, 1);
  EXPECT_EQ(discovery.SendsMade(), 1);
  // epoll_wait takes -1 as waiting without limit, so a loop must check Done before it waits again,
  // as the one above does.
  EXPECT_EQ(discovery.TimeoutMs(), -1);
  EXPECT_EQ(discovery.Descriptors(), watched) << "the loop removes what it added";
}

TEST_F(Discovery, CancelFromAnotherThreadEndsARunPromptly) {
  FakeDevices devices(Devices(1));
  ASSERT_TRUE(devices.Listening());
  // The first retry is due at 5 s and the deadline at 20 s, so neither can wake the run within the
  // 500 ms allowed below. Only Cancel can.
  ZrDiscovery discovery(endpoint_, Options(20000, 2, 5000));
  std::thread canceller([&discovery] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    discovery.Cancel();
  });
  const int64_t start = NowMs();
  const ZrStatus status = discovery.Run();
  const int64_t elapsed = NowMs() - start;
  // The thread must be joined before anything can leave the test, because destroying a joinable
  // std::thread ends the process. So no ASSERT stands between its creation and this line.
  canceller.join();
  EXPECT_TRUE(status) << status.reason;
  EXPECT_EQ(discovery.End(), ZrDiscoveryEnd::kCancelled);
  EXPECT_GE(elapsed, 100);
  EXPECT_LT(elapsed, 100 + 400);
  EXPECT_EQ(discovery.Devices().size(), 1u) << "what was found before stays";
}

TEST_F(Discovery, BadOptionsAreRefusedWithAReasonAndNothingIsSent) {
  FakeDevices devices(Devices(1));
  ASSERT_TRUE(devices.Listening());

  // Starts with one entry so that the check for empty shows the list was cleared, not merely left
  // alone.
  std::vector<ZrLocalAddress> chosen{ZrLocalAddress{}};
  for (const char* name : {"zmissing", "198.51.100.7"}) {
    // The known interface comes first, so a selection that added names as it went would leave it
    // in `chosen` when the second one fails.
    const ZrStatus status = ZrSelectInterfaces({kFirstLink.hostInterface, name}, &chosen);
    EXPECT_EQ(status.code, ZrErrc::kNoSuchInterface) << name;
    EXPECT_THAT(status.reason, HasSubstr(name));
    EXPECT_TRUE(chosen.empty()) << "an interface was chosen although " << name << " is unknown";
  }

  struct Case {
    const char* name;
    std::function<void(ZrDiscoveryOptions&)> change;
    ZrErrc code;
    std::string named;  // a number the reason must name, or a word it must hold
  };
  const Case cases[] = {
      {"timeout 0", [](ZrDiscoveryOptions& o) { o.timeoutMs = 0; }, ZrErrc::kInvalidArgument, "0"},
      {"negative timeout", [](ZrDiscoveryOptions& o) { o.timeoutMs = -5; },
       ZrErrc::kInvalidArgument, "-5"},
      {"timeout over an hour", [](ZrDiscoveryOptions& o) { o.timeoutMs = 3600001; },
       ZrErrc::kInvalidArgument, "3600001"},
      {"device port 0", [](ZrDiscoveryOptions& o) { o.devicePort = 0; }, ZrErrc::kInvalidArgument,
       "0"},
      {"device port 65536", [](ZrDiscoveryOptions& o) { o.devicePort = 65536; },
       ZrErrc::kInvalidArgument, "65536"},
      {"bad retries", [](ZrDiscoveryOptions& o) { o.retry.retries = 101; },
       ZrErrc::kInvalidArgument, "101"},
      {"bad expect", [](ZrDiscoveryOptions& o) { o.expect = -2; }, ZrErrc::kInvalidArgument, "-2"},
      {"no layout", [](ZrDiscoveryOptions& o) { o.requestType = 7; }, ZrErrc::kInvalidArgument,
       "7"},
      {"nothing to ask", [](ZrDiscoveryOptions& o) { o.broadcast = false; },
       ZrErrc::kInvalidArgument, "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes one thing in options that are otherwise valid, so the refusal can be
    // traced to that change.
    ZrDiscoveryOptions options = Options(300);
    c.change(options);
    ZrDiscovery discovery(endpoint_, options);
    const ZrStatus status = discovery.Run();
    EXPECT_EQ(status.code, c.code) << status.reason;
    // The last character decides, not the first, so that "-5" and "-2" are checked as numbers.
    // `named` must not be empty, as back() needs a character.
    if (std::isdigit(static_cast<unsigned char>(c.named.back()))) {
      EXPECT_THAT(status.reason, zrtest::NamesNumber(c.named));
    } else {
      EXPECT_THAT(status.reason, HasSubstr(c.named));
    }
    EXPECT_EQ(discovery.End(), ZrDiscoveryEnd::kFailed);
    EXPECT_EQ(discovery.SendsMade(), 0);
  }

  // This endpoint was never opened. The options are valid, so the refusal comes from the endpoint.
  ZrEndpoint closed;
  ZrDiscovery unopened(closed, Options(300));
  EXPECT_EQ(unopened.Run().code, ZrErrc::kClosed);

  // Gives a datagram sent by mistake time to reach the fake devices; checked at once, the list
  // could be empty merely because it was still on its way.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(devices.Arrivals().empty()) << "a refused discovery sent something";
}

// A start refused for its options ends the discovery, so that an event loop
// waiting for Done stops.
TEST_F(Discovery, ARefusedStartEndsTheDiscovery) {
  ZrDiscoveryOptions options;
  options.timeoutMs = 0;
  ZrDiscovery discovery(endpoint_, options);
  EXPECT_FALSE(discovery.Start());
  EXPECT_TRUE(discovery.Done());
  EXPECT_EQ(discovery.End(), ZrDiscoveryEnd::kFailed);
  // The same value as after a normal end: there is nothing left to wait for.
  EXPECT_EQ(discovery.TimeoutMs(), -1);
  // A Step after the end is harmless: it reports success and the discovery stays done, so a loop
  // that makes one more turn sees no second error.
  EXPECT_TRUE(discovery.Step());
  EXPECT_TRUE(discovery.Done());
}

// `until` ends the discovery once the device looked for has answered.
TEST_F(Discovery, UntilEndsItWhenTheDeviceLookedForAnswers) {
  FakeDevices devices(Devices(3));
  ASSERT_TRUE(devices.Listening());
  ZrDiscoveryOptions options = Options(3000, 2, 1000);
  options.interfaces = Interfaces({kFirstLink.hostInterface});
  const std::vector<unsigned char> wanted = Identity(2);
  // Holds `wanted` by reference, so the identity must outlive the discovery. It is declared first
  // and is therefore destroyed last.
  options.until = [&wanted](const ZrDevice& device) { return device.identity == wanted; };
  ZrDiscovery discovery(endpoint_, options);
  const int64_t start = NowMs();
  ASSERT_TRUE(discovery.Run());
  EXPECT_EQ(discovery.End(), ZrDiscoveryEnd::kFound);
  // The first retry would be due at 1000 ms, so the match was made on answers to the first
  // request.
  EXPECT_LT(NowMs() - start, 1000) << "long before the deadline";
  // Looks for the one device instead of counting, since devices 1 and 3 may or may not have been
  // listed before the match ended the run.
  EXPECT_NE(ZrFindDevice(discovery.Devices(), wanted), nullptr);
}

}  // namespace
