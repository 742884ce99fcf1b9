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

#include <chrono>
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

class Configure : public zrtest::LinkedNamespacesTest {
 protected:
  void SetUp() override {
    LinkedNamespacesTest::SetUp();
    if (HasFatalFailure()) return;
    const ZrStatus opened = endpoint_.Open();
    ASSERT_TRUE(opened) << opened.reason;
  }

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

  ZrEndpoint endpoint_;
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

  const ZrConfigureResult result = ZrConfigure(endpoint_, *device, Changes(), {kNameField});
  ASSERT_EQ(result.outcome, ZrConfigureOutcome::kConfirmed) << result.status.reason;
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
  const ZrConfigureResult result =
      ZrConfigure(endpoint_, discovery.Devices().front(), Changes(), {kNameField}, once);
  EXPECT_EQ(result.outcome, ZrConfigureOutcome::kNoAnswer) << result.status.reason;
}

}  // namespace
