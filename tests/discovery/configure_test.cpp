// Configuring one discovered device over real links, against fake devices
// that apply a network setting addressed to their identity, ignore it, or
// fall silent: what is sent, by which link, and what the outcome says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/configure.h>
#include <zrcomm/discovery.h>
#include <zrcomm/layouts.h>
#include <zrcomm/udppacket.h>

#include <signal.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "datagrams.h"
#include "fake_devices.h"
#include "linked_namespaces.h"
#include "support/record_assert.h"

namespace {

using ::testing::HasSubstr;
using zrtest::DeviceAddress;
using zrtest::FakeDevice;
using zrtest::FakeDevices;
using zrtest::kSecondLink;
using zrtest::OnSetting;

constexpr int32_t kSettingType = 1;
constexpr unsigned kNameField = 11;    // a text of the setting body
constexpr unsigned kAddressField = 7;  // four raw bytes of the setting body
constexpr unsigned kAddresseeField = 4;

class Configure : public zrtest::LinkedNamespacesEndpointTest {
 protected:
  // Discovers `count` devices over the second link alone, so that the link
  // the device answered on is not the one a plain route would pick.
  std::deque<ZrDevice> Discover(size_t count) {
    ZrDiscoveryOptions options;
    options.timeoutMs = 2000;
    options.expect = static_cast<int>(count);
    const ZrStatus chosen = ZrSelectInterfaces({kSecondLink.hostInterface}, &options.interfaces);
    EXPECT_TRUE(chosen) << chosen.reason;
    ZrDiscovery discovery(endpoint_, options);
    const ZrStatus status = discovery.Run();
    EXPECT_TRUE(status) << status.reason;
    EXPECT_EQ(discovery.Devices().size(), count);
    return discovery.Devices();
  }
};

// The device to be configured, and a neighbour that must be left alone.
std::vector<FakeDevice> DeviceAndNeighbour(OnSetting onSetting) {
  std::vector<FakeDevice> fakes(2);
  for (int n = 1; n <= 2; ++n) {
    fakes[n - 1].address = DeviceAddress(n);
    fakes[n - 1].record = zrtest::FakeRecord(n);
    fakes[n - 1].onSetting = OnSetting::kApply;
  }
  fakes[0].onSetting = onSetting;
  return fakes;
}

std::vector<unsigned char> Identity(int n) {
  const ZrCommRequest record = zrtest::FakeRecord(n);
  return {record.field14, record.field14 + sizeof record.field14};
}

// The new name and address.
ZrCommRequest Changes() {
  ZrCommRequest changes;
  std::strcpy(changes.field11, "renamed");
  const unsigned char address[4] = {198, 18, 1, 77};
  std::memcpy(changes.field07, address, sizeof address);
  return changes;
}

// Each field of a datagram, by id, as it is on the wire: the test's own
// reading of the framing (magic, then id, length, data).
std::map<unsigned, std::vector<unsigned char>> WireFields(const std::vector<unsigned char>& bytes) {
  std::map<unsigned, std::vector<unsigned char>> fields;
  for (size_t at = kZrMagicSize; at + 2 <= bytes.size(); at += 2 + bytes[at + 1]) {
    const size_t length = bytes[at + 1];
    if (at + 2 + length > bytes.size()) break;
    fields.emplace(bytes[at], std::vector<unsigned char>(bytes.begin() + at + 2,
                                                         bytes.begin() + at + 2 + length));
  }
  return fields;
}

std::vector<unsigned char> MemberBytes(unsigned id, const ZrCommRequest& record) {
  const ZrFieldInfo* row = ZrFindField(id);
  const unsigned char* member = row->In(record);
  return {member, member + row->memberSize};
}

std::set<std::string> MemberNames(const std::vector<const ZrFieldInfo*>& rows) {
  std::set<std::string> names;
  for (const ZrFieldInfo* row : rows) names.insert(row->member);
  return names;
}

TEST_F(Configure, TheOutcomeSaysWhatTheDeviceAnsweredAfterTheSetting) {
  struct Case {
    const char* name;
    OnSetting onSetting;
    ZrConfigureOutcome outcome;
    int attempts;
    std::set<std::string> differing;
  };
  const Case cases[] = {
      {"applies it", OnSetting::kApply, ZrConfigureOutcome::kConfirmed, 1, {}},
      {"ignores it",
       OnSetting::kIgnore,
       ZrConfigureOutcome::kNotConfirmed,
       2,
       {"field07", "field11"}},
      {"falls silent", OnSetting::kFallSilent, ZrConfigureOutcome::kNoAnswer, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevices devices(DeviceAndNeighbour(c.onSetting));
    ASSERT_TRUE(devices.Listening());
    const std::deque<ZrDevice> found = Discover(2);
    const ZrDevice* device = ZrFindDevice(found, Identity(1));
    ASSERT_NE(device, nullptr);

    ZrConfigureOptions options;
    options.retries = 1;
    options.answerMs = 300;
    // Field 38 goes out as recorded; the new address is off the second
    // link's subnet and its gateway off the new subnet: both warned.
    options.sendUnreadAsRecorded = true;
    options.force = true;
    const ZrConfigureResult result =
        ZrConfigure(endpoint_, *device, Changes(), {kNameField, kAddressField}, options);
    EXPECT_EQ(result.outcome, c.outcome)
        << ZrConfigureOutcomeText(result.outcome) << ": " << result.status.reason;
    EXPECT_EQ(result.attempts, c.attempts);
    EXPECT_EQ(MemberNames(result.differing), c.differing);
    EXPECT_STREQ(result.sent.field11, "renamed");
    switch (c.outcome) {
      case ZrConfigureOutcome::kConfirmed:
        EXPECT_TRUE(result.status) << result.status.reason;
        EXPECT_STREQ(result.answer.field11, "renamed");
        EXPECT_STREQ(devices.Record(0).field11, "renamed");
        break;
      case ZrConfigureOutcome::kNotConfirmed:
        EXPECT_EQ(result.status.code, ZrErrc::kNotConfirmed);
        EXPECT_THAT(result.status.reason, HasSubstr("field07"));
        EXPECT_THAT(result.status.reason, HasSubstr("field11"));
        EXPECT_STREQ(result.answer.field11, zrtest::FakeRecord(1).field11);
        break;
      default:
        EXPECT_EQ(result.status.code, ZrErrc::kNoAnswer);
        break;
    }
    // Addressed by identity: the neighbour applies what is addressed to it,
    // and nothing was.
    EXPECT_TRUE(zrtest::SameRequest(zrtest::FakeRecord(2), devices.Record(1)));

    // One setting per attempt, broadcast on the link the device answered on.
    const std::vector<zrtest::DeviceArrival> settings = devices.ArrivalsOfType(kSettingType);
    EXPECT_EQ(settings.size(), static_cast<size_t>(c.attempts));
    for (const zrtest::DeviceArrival& setting : settings) {
      EXPECT_EQ(setting.interfaceName, kSecondLink.deviceInterface);
      EXPECT_EQ(setting.from, kSecondLink.hostAddress);
      EXPECT_EQ(setting.to, "255.255.255.255");
    }
  }
}

TEST_F(Configure, EveryUnchangedSettingGoesOutAsTheDeviceReportedIt) {
  FakeDevices devices(DeviceAndNeighbour(OnSetting::kApply));
  ASSERT_TRUE(devices.Listening());
  const std::deque<ZrDevice> found = Discover(2);
  const ZrDevice* device = ZrFindDevice(found, Identity(1));
  ASSERT_NE(device, nullptr);

  ZrConfigureOptions asRecorded;
  asRecorded.sendUnreadAsRecorded = true;
  const ZrConfigureResult result =
      ZrConfigure(endpoint_, *device, Changes(), {kNameField}, asRecorded);
  ASSERT_EQ(result.outcome, ZrConfigureOutcome::kConfirmed) << result.status.reason;
  EXPECT_EQ(MemberNames(result.unconfirmed), std::set<std::string>{"field38"});
  const std::vector<zrtest::DeviceArrival> settings = devices.ArrivalsOfType(kSettingType);
  ASSERT_EQ(settings.size(), 1u);

  const auto sent = WireFields(settings[0].bytes);
  const auto reported = WireFields(zrtest::ComposedDatagram(zrtest::FakeRecord(1)));
  ASSERT_TRUE(sent.count(kAddresseeField));
  EXPECT_EQ(sent.at(kAddresseeField), Identity(1)) << "not addressed to the device";
  const ZrCommRequest& decoded = *settings[0].record;
  EXPECT_EQ(decoded.type, kSettingType);
  EXPECT_STREQ(decoded.field11, "renamed");

  const ZrLayout* layout = ZrFindLayout(kSettingType);
  ASSERT_NE(layout, nullptr);
  for (int i = 0; i < layout->bodyCount; ++i) {
    const unsigned id = layout->body[i];
    SCOPED_TRACE("field " + std::to_string(id));
    if (id == kNameField) continue;
    ASSERT_TRUE(sent.count(id)) << "left out of the setting";
    if (reported.count(id)) {
      // The device's answer carried it: the same bytes go back.
      EXPECT_EQ(sent.at(id), reported.at(id));
    } else {
      // Not in the answer: as the discovered record holds it.
      EXPECT_EQ(MemberBytes(id, decoded), MemberBytes(id, device->Record()));
    }
  }
}

TEST_F(Configure, ASettingNotOfTheBodyOrADeviceNotDiscoveredIsAnErrorAndNothingIsSent) {
  FakeDevices devices(DeviceAndNeighbour(OnSetting::kApply));
  ASSERT_TRUE(devices.Listening());
  const std::deque<ZrDevice> found = Discover(2);
  const ZrDevice* device = ZrFindDevice(found, Identity(1));
  ASSERT_NE(device, nullptr);
  // What the discovery itself left behind.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const size_t before = devices.Arrivals().size();

  struct Case {
    const char* name;
    std::vector<unsigned> changed;
    const char* named;
  };
  const Case cases[] = {
      {"a header field", {kNameField, 5}, "field 5"},
      {"the identity", {14}, "field 14"},
      {"a channel field", {23}, "field 23"},
      {"an id without a field", {200}, "field 200"},
      {"nothing named", {}, "no setting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZrConfigureResult result = ZrConfigure(endpoint_, *device, Changes(), c.changed);
    EXPECT_EQ(result.outcome, ZrConfigureOutcome::kFailed);
    EXPECT_EQ(result.status.code, ZrErrc::kInvalidArgument);
    EXPECT_THAT(result.status.reason, HasSubstr(c.named));
    EXPECT_EQ(result.attempts, 0);
  }

  // Only the network-setting types change settings; an information request
  // would make every device answer and confirm nothing.
  for (int32_t type : {0, 3, 6, 12, 18, 99}) {
    SCOPED_TRACE("type " + std::to_string(type));
    ZrConfigureOptions options;
    options.type = type;
    const ZrConfigureResult result =
        ZrConfigure(endpoint_, *device, Changes(), {kNameField}, options);
    EXPECT_EQ(result.outcome, ZrConfigureOutcome::kFailed);
    EXPECT_EQ(result.status.code, ZrErrc::kInvalidArgument);
    EXPECT_THAT(result.status.reason, HasSubstr("no network setting"));
    EXPECT_FALSE(result.settingSent);
  }

  const std::vector<unsigned char> unknown = Identity(9);
  const ZrConfigureResult byIdentity =
      ZrConfigureByIdentity(endpoint_, found, unknown, Changes(), {kNameField});
  EXPECT_EQ(byIdentity.outcome, ZrConfigureOutcome::kFailed);
  EXPECT_EQ(byIdentity.status.code, ZrErrc::kNotDiscovered);
  EXPECT_THAT(byIdentity.status.reason, HasSubstr("02:00:5e:00:01:09"));
  const ZrConfigureResult stranger = ZrConfigure(endpoint_, ZrDevice{}, Changes(), {kNameField});
  EXPECT_EQ(stranger.outcome, ZrConfigureOutcome::kFailed);
  EXPECT_EQ(stranger.status.code, ZrErrc::kNotDiscovered);

  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(devices.Arrivals().size(), before) << "a refused configuration sent something";
  EXPECT_TRUE(devices.ArrivalsOfType(kSettingType).empty());
}

// A discovery's late answer, still waiting in the endpoint when the setting
// goes out, is no answer to the setting: a device that fell silent is
// reported as silent.
TEST_F(Configure, ALateAnswerToTheDiscoveryIsNotTakenForTheDevicesAnswer) {
  std::vector<FakeDevice> fakes(1);
  fakes[0].address = DeviceAddress(1);
  fakes[0].record = zrtest::FakeRecord(1);
  fakes[0].delayMs = 80;
  fakes[0].onSetting = OnSetting::kFallSilent;
  FakeDevices devices(fakes);
  ASSERT_TRUE(devices.Listening());
  ZrDiscoveryOptions options;
  options.timeoutMs = 150;
  options.retry.retries = 1;
  options.retry.firstMs = 100;
  options.retry.jitter = 0;
  ASSERT_TRUE(ZrSelectInterfaces({kSecondLink.hostInterface}, &options.interfaces));
  ZrDiscovery discovery(endpoint_, options);
  ASSERT_TRUE(discovery.Run());
  ASSERT_EQ(discovery.Devices().size(), 1u);
  // The answer to the retry comes after the deadline and waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  ZrConfigureOptions once;
  once.retries = 0;
  once.answerMs = 300;
  once.sendUnreadAsRecorded = true;
  const ZrConfigureResult result =
      ZrConfigure(endpoint_, discovery.Devices().front(), Changes(), {kNameField}, once);
  EXPECT_EQ(result.outcome, ZrConfigureOutcome::kNoAnswer) << result.status.reason;
}

// The host's own network, changed for one test (each test runs in fresh
// namespaces of its own).
void Ip(const std::string& arguments) {
  const std::string command = "ip " + arguments;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The first link's subnet narrowed to 198.18.0.0/24, so that the devices of
// 198.18.1.0/24 on it are in another subnet, with no route to them.
void NarrowTheFirstLink() {
  Ip("addr del 198.18.0.1/16 dev " + std::string(zrtest::kFirstLink.hostInterface));
  Ip("addr add 198.18.0.1/24 dev " + std::string(zrtest::kFirstLink.hostInterface));
}

std::deque<ZrDevice> DiscoverOnTheFirstLink(ZrEndpoint& endpoint, size_t count) {
  ZrDiscoveryOptions options;
  options.timeoutMs = 2000;
  options.expect = static_cast<int>(count);
  const ZrStatus chosen =
      ZrSelectInterfaces({zrtest::kFirstLink.hostInterface}, &options.interfaces);
  EXPECT_TRUE(chosen) << chosen.reason;
  ZrDiscovery discovery(endpoint, options);
  const ZrStatus status = discovery.Run();
  EXPECT_TRUE(status) << status.reason;
  EXPECT_EQ(discovery.Devices().size(), count);
  return discovery.Devices();
}

FakeDevice OnTheFirstLinkOnly(in_addr address, int n) {
  FakeDevice fake;
  fake.address = address;
  fake.record = zrtest::FakeRecord(n);
  fake.onlyInterface = zrtest::kFirstLink.deviceInterface;
  return fake;
}

ZrCommRequest Renamed() {
  ZrCommRequest changes;
  std::strcpy(changes.field11, "renamed");
  return changes;
}

// A device outside the host's subnet on the link it answered on is reached
// and confirmed there, whatever the host's routes say: the question goes
// out of that link from the host's address there.
TEST_F(Configure, ADeviceInAnotherSubnetIsConfirmedOnTheLinkItAnsweredOn) {
  NarrowTheFirstLink();
  if (HasFatalFailure()) return;
  const char* const cases[] = {"no route to it", "a default route by the other link"};
  for (const char* name : cases) {
    SCOPED_TRACE(name);
    if (name == cases[1]) Ip("route add default dev " + std::string(kSecondLink.hostInterface));
    FakeDevices devices({OnTheFirstLinkOnly(DeviceAddress(5), 5)});
    ASSERT_TRUE(devices.Listening());
    const std::deque<ZrDevice> found = DiscoverOnTheFirstLink(endpoint_, 1);
    ASSERT_EQ(found.size(), 1u);

    ZrConfigureOptions options;
    options.sendUnreadAsRecorded = true;
    const ZrConfigureResult result =
        ZrConfigure(endpoint_, found.front(), Renamed(), {kNameField}, options);
    EXPECT_EQ(result.outcome, ZrConfigureOutcome::kConfirmed)
        << ZrConfigureOutcomeText(result.outcome) << ": " << result.status.reason;
    EXPECT_EQ(result.attempts, 1);
    EXPECT_STREQ(devices.Record(0).field11, "renamed");
    EXPECT_EQ(ZrAddressText(result.answeredFrom.address), "198.18.1.5");
    // The question went to the device's address, out of its link, from the
    // host's address there.
    const std::vector<zrtest::DeviceArrival> questions = devices.ArrivalsOfType(6);
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back().to, "198.18.1.5");
    EXPECT_EQ(questions.back().from, zrtest::kFirstLink.hostAddress);
    EXPECT_EQ(questions.back().interfaceName, zrtest::kFirstLink.deviceInterface);
  }
}

// A device given an address in the host's subnet or out of it answers from
// there: it is confirmed at its new address.
TEST_F(Configure, ADeviceMovedInOrOutOfTheHostsSubnetIsConfirmedAtItsNewAddress) {
  NarrowTheFirstLink();
  if (HasFatalFailure()) return;
  // One address of the narrowed subnet, local to the device namespace too.
  Ip("-n " + std::string(std::getenv("ZRTEST_DEVICE_NS")) + " route add local 198.18.0.5 dev lo");
  if (HasFatalFailure()) return;
  struct Case {
    const char* name;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"into the host's subnet", "198.18.1.5", "198.18.0.5"},
      {"out of the host's subnet", "198.18.0.5", "198.18.1.77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevice fake = OnTheFirstLinkOnly(zrtest::Address(c.from), 5);
    fake.movesToNewAddress = true;
    std::memcpy(fake.record.field07, &fake.address, sizeof fake.record.field07);
    FakeDevices devices({fake});
    ASSERT_TRUE(devices.Listening());
    const std::deque<ZrDevice> found = DiscoverOnTheFirstLink(endpoint_, 1);
    ASSERT_EQ(found.size(), 1u);

    ZrCommRequest changes;
    const in_addr to = zrtest::Address(c.to);
    std::memcpy(changes.field07, &to, sizeof changes.field07);
    ZrConfigureOptions options;
    options.sendUnreadAsRecorded = true;
    options.force = true;  // the gateway stays off the new subnet
    const ZrConfigureResult result =
        ZrConfigure(endpoint_, found.front(), changes, {kAddressField}, options);
    EXPECT_EQ(result.outcome, ZrConfigureOutcome::kConfirmed)
        << ZrConfigureOutcomeText(result.outcome) << ": " << result.status.reason;
    EXPECT_EQ(ZrAddressText(result.answeredFrom.address), c.to);
    EXPECT_EQ(result.answeredFrom.interfaceName, zrtest::kFirstLink.hostInterface);
    EXPECT_EQ(MemberBytes(kAddressField, devices.Record(0)), MemberBytes(kAddressField, changes));
  }
}

// Field 38 is sent by a setting but not carried by the information: its
// value is never made up. Left unnamed, the call refuses and names it;
// named, the device keeps what it was given.
TEST_F(Configure, AMemberTheDeviceNeverReportedIsNamedOrRefusedNeverZeroed) {
  struct Case {
    const char* name;
    bool named;
    ZrConfigureOutcome outcome;
  };
  const Case cases[] = {
      {"left unnamed", false, ZrConfigureOutcome::kFailed},
      {"named with its value", true, ZrConfigureOutcome::kConfirmed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FakeDevice> fakes = DeviceAndNeighbour(OnSetting::kApply);
    fakes[0].record.field38 = 7;
    FakeDevices devices(fakes);
    ASSERT_TRUE(devices.Listening());
    const std::deque<ZrDevice> found = Discover(2);
    const ZrDevice* device = ZrFindDevice(found, Identity(1));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Record().field38, 0) << "the information carried field 38";

    ZrCommRequest changes = Renamed();
    std::vector<unsigned> changed{kNameField};
    if (c.named) {
      changes.field38 = 7;
      changed.push_back(38);
    }
    const ZrConfigureResult result = ZrConfigure(endpoint_, *device, changes, changed);
    EXPECT_EQ(result.outcome, c.outcome)
        << ZrConfigureOutcomeText(result.outcome) << ": " << result.status.reason;
    EXPECT_EQ(devices.Record(0).field38, 7);
    if (c.named) {
      EXPECT_STREQ(devices.Record(0).field11, "renamed");
      EXPECT_EQ(MemberNames(result.unconfirmed), std::set<std::string>{"field38"});
    } else {
      EXPECT_THAT(result.status.reason, HasSubstr("field38"));
      EXPECT_FALSE(result.settingSent);
      EXPECT_TRUE(devices.ArrivalsOfType(kSettingType).empty());
    }
  }
}

// A device that answers at once with its old values ends each attempt once
// its answer settled (a short wait, for an answer in flight): with a wait
// per attempt far longer than the test's own time limit, the outcome comes
// after exactly the attempts allowed, one answer each.
TEST_F(Configure, AFrozenDeviceIsNotConfirmedAsSoonAsItsAnswersAreIn) {
  FakeDevices devices(DeviceAndNeighbour(OnSetting::kIgnore));
  ASSERT_TRUE(devices.Listening());
  const std::deque<ZrDevice> found = Discover(2);
  const ZrDevice* device = ZrFindDevice(found, Identity(1));
  ASSERT_NE(device, nullptr);

  ZrConfigureOptions options;
  options.retries = 2;
  options.answerMs = 600000;
  options.sendUnreadAsRecorded = true;
  const ZrConfigureResult result =
      ZrConfigure(endpoint_, *device, Renamed(), {kNameField}, options);
  EXPECT_EQ(result.outcome, ZrConfigureOutcome::kNotConfirmed) << result.status.reason;
  EXPECT_EQ(result.attempts, 3);
  EXPECT_EQ(result.answers, 3);
  EXPECT_EQ(MemberNames(result.differing), std::set<std::string>{"field11"});
  EXPECT_EQ(devices.ArrivalsOfType(kSettingType).size(), 3u);
}

ZrConfiguration* gCancelled = nullptr;
extern "C" void CancelOnSignal(int) {
  if (gCancelled != nullptr) gCancelled->Cancel();
}

// The event-loop form, driven by epoll: confirmed as the blocking call is,
// and cancelled from a signal handler, after which nothing more is sent.
TEST_F(Configure, TheEventLoopFormRunsUnderEpollAndStopsOnASignal) {
  struct Case {
    const char* name;
    OnSetting onSetting;
    bool signalAfterFirstAttempt;
    ZrConfigureOutcome outcome;
    int settings;
  };
  const Case cases[] = {
      {"confirmed", OnSetting::kApply, false, ZrConfigureOutcome::kConfirmed, 1},
      {"a signal after the setting left", OnSetting::kFallSilent, true,
       ZrConfigureOutcome::kInterrupted, 1},
  };
  struct sigaction action {};
  action.sa_handler = CancelOnSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevices devices(DeviceAndNeighbour(c.onSetting));
    ASSERT_TRUE(devices.Listening());
    const std::deque<ZrDevice> found = Discover(2);
    const ZrDevice* device = ZrFindDevice(found, Identity(1));
    ASSERT_NE(device, nullptr);

    ZrConfigureOptions options;
    options.retries = 5;
    options.answerMs = c.signalAfterFirstAttempt ? 600000 : 1000;
    options.sendUnreadAsRecorded = true;
    ZrConfiguration configuration(endpoint_, *device, Renamed(), {kNameField}, options);
    gCancelled = &configuration;
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    ASSERT_GE(poller, 0);
    for (int fd : configuration.Descriptors()) {
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = fd;
      ASSERT_EQ(epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event), 0);
    }
    ASSERT_TRUE(configuration.Start());
    if (c.signalAfterFirstAttempt) raise(SIGUSR1);
    for (int round = 0; !configuration.Done() && round < 1000; ++round) {
      epoll_event events[4];
      epoll_wait(poller, events, 4, configuration.TimeoutMs());
      ASSERT_TRUE(configuration.Step());
    }
    close(poller);
    gCancelled = nullptr;
    const ZrConfigureResult& result = configuration.Result();
    ASSERT_TRUE(configuration.Done());
    EXPECT_EQ(result.outcome, c.outcome) << result.status.reason;
    EXPECT_EQ(result.attempts, c.settings);
    EXPECT_TRUE(result.settingSent);
    if (c.signalAfterFirstAttempt) {
      EXPECT_EQ(result.status.reason, "interrupted after the setting was sent");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(devices.ArrivalsOfType(kSettingType).size(), static_cast<size_t>(c.settings));
  }
  sigaction(SIGUSR1, &previous, nullptr);

  // Cancelled before it started: nothing at all goes out.
  FakeDevices devices(DeviceAndNeighbour(OnSetting::kApply));
  ASSERT_TRUE(devices.Listening());
  const std::deque<ZrDevice> found = Discover(2);
  ZrConfiguration early(endpoint_, found.front(), Renamed(), {kNameField});
  early.Cancel();
  ASSERT_TRUE(early.Run());
  EXPECT_EQ(early.Result().outcome, ZrConfigureOutcome::kInterrupted);
  EXPECT_EQ(early.Result().status.reason, "interrupted before the setting was sent");
  EXPECT_TRUE(devices.ArrivalsOfType(kSettingType).empty());
}

}  // namespace
