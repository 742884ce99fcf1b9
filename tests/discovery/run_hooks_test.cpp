// The run calls' hooks over real links: a stop ends the work as Cancel
// does, a pause leaves it running for the next run, a tick with more to do
// is called again after each step, and what a discovery asked and heard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zrcomm/configure.h>
#include <zrcomm/discovery.h>
#include <zrcomm/interfaces.h>
#include <zrcomm/responder.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fake_devices.h"
#include "linked_namespaces.h"

namespace {

using ::testing::HasSubstr;
using zrtest::DeviceAddress;
using zrtest::FakeDevice;
using zrtest::FakeDevices;
using zrtest::kFirstLink;
using zrtest::kSecondLink;
using zrtest::OnSetting;

// Long enough that a run which ignored its hooks would end the test by
// ctest's timeout, never by passing.
constexpr int kNeverMs = 50000;

using RunHooks = zrtest::LinkedNamespacesEndpointTest;

// Each device's address and record come from the same number, counted from 1, so Devices(2) gives
// devices 1 and 2. All of them take the same onSetting; a test that needs one to differ changes it
// in the returned list.
std::vector<FakeDevice> Devices(int count, OnSetting onSetting = OnSetting::kApply) {
  std::vector<FakeDevice> devices;
  for (int n = 1; n <= count; ++n) {
    FakeDevice fake;
    fake.address = DeviceAddress(n);
    fake.record = zrtest::FakeRecord(n);
    fake.onSetting = onSetting;
    devices.push_back(fake);
  }
  return devices;
}

// A discovery on the first link alone, for a long time, no retries.
ZrDiscoveryOptions OnFirstLink() {
  ZrDiscoveryOptions options;
  options.timeoutMs = kNeverMs;
  options.retry.retries = 0;
  // This is expected rather than asserted because gtest's ASSERT macros return without a value,
  // which a function that returns the options can't do.
  const ZrStatus chosen = ZrSelectInterfaces({kFirstLink.hostInterface}, &options.interfaces);
  EXPECT_TRUE(chosen) << chosen.reason;
  return options;
}

TEST_F(RunHooks, AStopCancelsTheDiscoveryWhichKeepsTheDevicesFound) {
  FakeDevices devices(Devices(2));
  ASSERT_TRUE(devices.Listening());
  ZrDiscoveryOptions options = OnFirstLink();
  int found = 0;
  options.onDevice = [&found](const ZrDevice&) { ++found; };
  ZrDiscovery discovery(endpoint_, options);
  ZrRunHooks hooks;
  // The stop reads the counter that onDevice raises, so it turns true only once the second device
  // has been reported. With a timeout of 50 s, an early end can't be mistaken for the timeout.
  hooks.stop = [&found] { return found == 2; };
  const ZrStatus ran = discovery.Run(hooks);
  ASSERT_TRUE(ran) << ran.reason;
  EXPECT_EQ(discovery.End(), ZrDiscoveryEnd::kCancelled);
  EXPECT_EQ(discovery.Devices().size(), 2u);
  // One interface and no retries make one send, and the stop adds none.
  EXPECT_EQ(discovery.SendsMade(), 1);
}

TEST_F(RunHooks, APauseLeavesTheDiscoveryRunningAndTheNextRunGoesOn) {
  std::vector<FakeDevice> three = Devices(3);
  // Device 1 answers without this delay, so the pause below is met while devices 2 and 3 are still
  // to come. That leaves the second run something to find.
  three[1].delayMs = three[2].delayMs = 300;  // after the pause
  FakeDevices devices(three);
  ASSERT_TRUE(devices.Listening());
  ZrDiscoveryOptions options = OnFirstLink();
  options.expect = 3;
  ZrDiscovery discovery(endpoint_, options);
  ZrRunHooks hooks;
  hooks.pause = [&discovery] { return !discovery.Devices().empty(); };
  ZrStatus ran = discovery.Run(hooks);
  ASSERT_TRUE(ran) << ran.reason;
  // A pause is a successful return too, so the status alone doesn't tell it from an end; Done and
  // End do.
  EXPECT_FALSE(discovery.Done());
  EXPECT_EQ(discovery.End(), ZrDiscoveryEnd::kRunning);
  EXPECT_FALSE(discovery.Devices().empty());
  // From another thread, as a reader would while the discovery runs.
  EXPECT_EQ(discovery.DevicesFrom(0).size(), discovery.Devices().size());
  // No hooks are passed this time. The pause condition still holds, since a device is known, and
  // would hold the work back again. The third device then meets expect and ends the discovery.
  ran = discovery.Run();
  ASSERT_TRUE(ran) << ran.reason;
  EXPECT_EQ(discovery.End(), ZrDiscoveryEnd::kExpected);
  EXPECT_EQ(discovery.Devices().size(), 3u);
  EXPECT_EQ(discovery.SendsMade(), 1);  // the second run started nothing again
  // The argument is how many devices the caller already has. From 1, two of the three are left, in
  // the order of Devices(); from 3, the list is empty rather than an error.
  const std::vector<ZrDevice> later = discovery.DevicesFrom(1);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0].identity, discovery.Devices()[1].identity);
  EXPECT_TRUE(discovery.DevicesFrom(3).empty());
}

TEST_F(RunHooks, ATickWithMoreToDoIsCalledAgainAfterEachStepUntilItStops) {
  // No fake devices are started here, so no answer arrives to wake the run between ticks.
  ZrDiscovery discovery(endpoint_, OnFirstLink());
  int ticks = 0;
  bool enough = false;
  ZrRunHooks hooks;
  hooks.tickMs = kZrMaxTickMs;  // so that only the work left brings the next one
  hooks.tick = [&] {
    // The flag is true only on the fiftieth tick, and a further tick would clear it again. The
    // stop must therefore be asked between one tick and the next, or the run would miss it.
    enough = ++ticks == 50;
    // True says that more work is left. At one tick a minute, fifty would take some 50 minutes,
    // far past the discovery's 50 s, so the count below is reached only if this answer brings the
    // next tick.
    return true;
  };
  hooks.stop = [&enough] { return enough; };
  const ZrStatus ran = discovery.Run(hooks);
  ASSERT_TRUE(ran) << ran.reason;
  EXPECT_EQ(ticks, 50);
  EXPECT_EQ(discovery.End(), ZrDiscoveryEnd::kCancelled);
}

TEST_F(RunHooks, EveryRunCallRefusesATickOutOfItsRangeBeforeItDoesAnything) {
  FakeDevices devices(Devices(1, OnSetting::kIgnore));
  ASSERT_TRUE(devices.Listening());
  ZrDiscoveryOptions asked = OnFirstLink();
  asked.timeoutMs = 2000;
  asked.expect = 1;
  // A configuration needs a device that was found, so one is discovered first, without hooks, and
  // used in both rounds below.
  ZrDiscovery found(endpoint_, asked);
  ASSERT_TRUE(found.Run());
  ASSERT_EQ(found.Devices().size(), 1u);

  // These are the nearest values outside the range, 0 and 60001, so a limit that is off by one
  // shows.
  for (const int tickMs : {kZrMinTickMs - 1, kZrMaxTickMs + 1}) {
    SCOPED_TRACE(tickMs);
    ZrRunHooks hooks;
    hooks.tick = [] { return false; };
    hooks.tickMs = tickMs;
    const std::string named = "the tick must be every 1 to 60000 ms, not " + std::to_string(tickMs);

    ZrDiscovery discovery(endpoint_, OnFirstLink());
    ZrStatus ran = discovery.Run(hooks);
    EXPECT_EQ(ran.code, ZrErrc::kInvalidArgument);
    EXPECT_EQ(ran.reason, named);
    EXPECT_EQ(discovery.SendsMade(), 0);
    EXPECT_TRUE(discovery.Asked().empty());  // not started

    // The handler is empty because no request may ever reach it. Run is called without Open, so an
    // endpoint count of 0 shows that the refusal came before any was opened.
    ZrResponder responder([](const ZrArrival&, ZrResponder::Replies&) {});
    ran = responder.Run(-1, hooks);
    EXPECT_EQ(ran.reason, named);
    EXPECT_EQ(responder.EndpointCount(), 0u);  // not opened

    // The list {11} names the member to change, and field11 of this request holds its new value.
    ZrCommRequest changes;
    std::strcpy(changes.field11, "renamed");
    ZrConfiguration configuration(endpoint_, found.Devices().front(), changes, {11});
    ran = configuration.Run(hooks);
    EXPECT_EQ(ran.reason, named);
    EXPECT_EQ(configuration.Result().attempts, 0);
  }
}

TEST_F(RunHooks, AStopEndsAConfigurationWithNoFurtherAttempt) {
  FakeDevices devices(Devices(1, OnSetting::kFallSilent));
  ASSERT_TRUE(devices.Listening());
  ZrDiscoveryOptions asked = OnFirstLink();
  asked.expect = 1;
  ZrDiscovery found(endpoint_, asked);
  ASSERT_TRUE(found.Run());
  ASSERT_EQ(found.Devices().size(), 1u);

  ZrCommRequest changes;
  std::strcpy(changes.field11, "renamed");
  ZrConfigureOptions options;
  options.retries = 20;
  // This is 2500 ms for each answer. Twenty retries would add up to 50 s, so a run that ignored
  // its stop would be slow as well as wrong.
  options.answerMs = kNeverMs / 20;
  options.sendUnreadAsRecorded = true;
  ZrConfiguration configuration(endpoint_, found.Devices().front(), changes, {11}, options);
  ZrRunHooks hooks;
  // The stop holds from the start, yet one attempt is still made and the setting goes out. The
  // outcome is therefore kInterrupted with a reason that says so, not a plain cancel that suggests
  // nothing was sent.
  hooks.stop = [] { return true; };
  const ZrStatus ran = configuration.Run(hooks);
  ASSERT_TRUE(ran) << ran.reason;
  const ZrConfigureResult& result = configuration.Result();
  EXPECT_EQ(result.outcome, ZrConfigureOutcome::kInterrupted);
  EXPECT_EQ(result.attempts, 1);
  EXPECT_TRUE(result.settingSent);
  EXPECT_THAT(result.status.reason, HasSubstr("after the setting was sent"));
}

// The responder in the device namespace, as a device's program runs it.
TEST_F(RunHooks, AResponderStopsOnItsConditionAndPausesWithItsRepliesWaiting) {
  // The value of sent is checked twice: as the replies the responder sent and as the devices the
  // discovery found.
  struct Case {
    const char* name;
    int spreadMs;
    bool pause;  // else stop
    int64_t sent;
  };
  const Case cases[] = {
      {"stopped after it answered", 0, false, 1},
      {"paused before its reply is due", 600000, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZrResponderOptions options;
    options.addresses = {DeviceAddress(1)};
    options.spreadMs = c.spreadMs;
    // The spread of 600000 ms is ten minutes, and a drawn delay could by chance be very short. The
    // fixed seed rules out such a run.
    options.seed = 1;  // the reply's delay is the same every run
    ZrResponder responder(
        [](const ZrArrival& request, ZrResponder::Replies& replies) {
          if (request.outcome == ZrOutcome::kAccepted) {
            EXPECT_TRUE(replies.Add(DeviceAddress(1), zrtest::FakeRecord(1)));
          }
        },
        options);
    ZrRunHooks hooks;
    // Both cases wait for the same condition, a first request seen; only the hook it is given to
    // differs.
    const auto asked = [&responder] { return responder.RequestsSeen() > 0; };
    (c.pause ? hooks.pause : hooks.stop) = asked;
    // The flag is atomic because two threads use it. The plain ran is read here only when the bind
    // failed, after which the device thread leaves it alone, or after Join.
    std::atomic<int> opened{0};  // 1: bound, -1: could not bind
    ZrStatus ran;
    zrtest::DeviceThread device([&] {
      ran = responder.Open();
      opened = ran.ok() ? 1 : -1;
      if (ran.ok()) ran = responder.Run(-1, hooks);
    });
    // The responder binds at once; the discovery below asks after that.
    while (opened == 0) std::this_thread::yield();
    ASSERT_EQ(opened, 1) << ran.reason;
    ZrDiscoveryOptions discovering;
    discovering.broadcast = false;
    discovering.unicast = {DeviceAddress(1)};
    // No reply comes in the paused case, so its discovery has to run out of time, and 300 ms keeps
    // that short.
    discovering.timeoutMs = c.sent > 0 ? kNeverMs : 300;
    ZrDiscovery discovery(endpoint_, discovering);
    ASSERT_TRUE(discovery.Run());
    device.Join();
    EXPECT_TRUE(ran) << ran.reason;
    EXPECT_EQ(responder.RequestsSeen(), 1);
    EXPECT_EQ(responder.RepliesSent(), c.sent);
    EXPECT_EQ(discovery.Devices().size(), static_cast<size_t>(c.sent));
    if (c.pause) {
      EXPECT_GT(responder.TimeoutMs(), 0);  // the reply still waits
    }
  }
}

TEST_F(RunHooks, TheDiscoveryTellsWhereItAskedAndWhatEachWayBrought) {
  FakeDevices devices(Devices(2));
  ASSERT_TRUE(devices.Listening());
  ZrDiscoveryOptions options;
  options.timeoutMs = 600;
  options.retry.retries = 0;
  ASSERT_TRUE(ZrSelectInterfaces({kFirstLink.hostInterface, kSecondLink.hostInterface},
                                 &options.interfaces));
  options.directed = {zrtest::Address(kFirstLink.broadcast)};
  options.unicast = {DeviceAddress(2), DeviceAddress(9)};  // nobody is at .9
  ZrDiscovery discovery(endpoint_, options);
  ASSERT_TRUE(discovery.Run());

  std::vector<std::string> asked;
  // Each way becomes one line of text, so a mismatch prints as a readable difference between two
  // lists.
  for (const ZrAsked& way : discovery.Asked()) {
    asked.push_back(std::to_string(static_cast<int>(way.kind)) + " " + ZrAddressText(way.to) +
                    " from " + ZrAddressText(way.route.source) + " on " + way.interfaceName +
                    (way.answers > 0 ? " answered" : " silent"));
  }
  const std::vector<std::string> expected{
      "0 255.255.255.255 from 198.18.0.1 on zhost answered",
      "0 255.255.255.255 from 198.19.0.1 on zhost2 answered",
      "1 198.18.255.255 from 198.18.0.1 on zhost answered",
      "2 198.18.1.2 from 0.0.0.0 on  answered",
      "2 198.18.1.9 from 0.0.0.0 on  silent",
  };
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(discovery.WaysOut(), expected.size());
}

}  // namespace
