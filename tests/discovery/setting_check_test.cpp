// The check of a network setting, as one table of cases: each a setting
// (a few members changed from a device's record), what the check knows
// besides, and what it must refuse or warn about, naming the member.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zrcomm/setting_check.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// The four bytes are copied in network order, so the member must have room for them. A failed
// ASSERT leaves only this helper, with the member unchanged, and the calling test goes on.
void SetAddress(unsigned char* member, const char* text) {
  in_addr address{};
  ASSERT_EQ(inet_pton(AF_INET, text, &address), 1) << text;
  std::memcpy(member, &address, sizeof address);
}

// A device at 198.18.1.5/24, gateway 198.18.1.1, that answered on interface
// 2, where the host is 198.18.1.250/24.
ZrDevice Device() {
  ZrDevice device;
  device.identity = {0x02, 0x5a, 0xc6, 0x12, 0x01, 0x05};
  ZrCommRequest record;
  std::memcpy(record.field14, device.identity.data(), device.identity.size());
  SetAddress(record.field07, "198.18.1.5");
  SetAddress(record.field08, "255.255.255.0");
  SetAddress(record.field09, "198.18.1.1");
  SetAddress(record.field10, "0.0.0.0");
  std::strcpy(record.field11, "lab-5");
  // The record is packed once all its members are set; a later change to it needs another Pack, as
  // in Others.
  device.answer.Pack(record);
  ZrReach reach;
  SetAddress(reinterpret_cast<unsigned char*>(&reach.address), "198.18.1.5");
  // The same index as in Locals ties this reach to the host's address, which is how the check
  // knows the link's subnet.
  reach.interfaceIndex = 2;
  reach.interfaceName = "zhost";
  device.reaches.push_back(reach);
  return device;
}

std::vector<ZrLocalAddress> Locals() {
  ZrLocalAddress local;
  local.interfaceName = "zhost";
  local.interfaceIndex = 2;
  SetAddress(reinterpret_cast<unsigned char*>(&local.address), "198.18.1.250");
  local.prefix = 24;
  local.up = true;
  return {local};
}

std::deque<ZrDevice> Others() {
  ZrDevice other = Device();
  other.identity = {0x02, 0x5a, 0xc6, 0x12, 0x01, 0x06};
  ZrCommRequest record = other.Record();
  // The configured address, .6, differs from the one it answered from, .66, so each of the two can
  // be tested as taken by itself.
  SetAddress(record.field07, "198.18.1.6");
  other.answer.Pack(record);
  SetAddress(reinterpret_cast<unsigned char*>(&other.reaches[0].address), "198.18.1.66");
  return {Device(), other};  // the device itself is passed over
}

// The value is only pointed to, so a string made at run time must outlive the table of cases.
struct Change {
  unsigned field;
  const char* value;  // dotted quad for 7 to 10, text for 11
};

// The expected list must be complete: one finding more or fewer fails the case, as does another
// order.
struct Case {
  const char* name;
  std::vector<Change> changes;
  // The findings, in order: level and a piece of the reason; empty when fine.
  std::vector<std::pair<ZrFindingLevel, const char*>> expected;
};

constexpr ZrFindingLevel kRefused = ZrFindingLevel::kRefused;
constexpr ZrFindingLevel kWarning = ZrFindingLevel::kWarning;

TEST(SettingCheck, RefusesWhatNoDeviceMayHaveAndWarnsAboutLikelyMistakes) {
  // Positions in the reasons count from 1: the tab follows three letters and is byte 4. In the
  // next string, the two bytes c2 85 are one C1 control in UTF-8, and it is reported at its first
  // byte, 5.
  const std::string control = std::string("tab\there");
  const std::string c1 = "next\xc2\x85line";
  // These are the two sides of the limit: 127 bytes still fit and 128 are one too many.
  const std::string full(127, 'x');
  const std::string over(128, 'x');
  const Case cases[] = {
      {"a plain rename", {{11, "lab-5b"}}, {}},
      {"a new address in the subnet", {{7, "198.18.1.9"}}, {}},
      {"a new subnet with its gateway",
       {{7, "198.18.1.9"}, {8, "255.255.0.0"}, {9, "198.18.0.1"}},
       {}},
      {"a non-contiguous netmask",
       {{8, "255.0.255.0"}},
       {{kRefused, "field08 (netmask) 255.0.255.0 is not a netmask"}}},
      {"address 0.0.0.0", {{7, "0.0.0.0"}}, {{kRefused, "field07 (address) 0.0.0.0 is 0.0.0.0"}}},
      {"a loopback address", {{7, "127.0.0.5"}}, {{kRefused, "is a loopback address"}}},
      {"a multicast address", {{7, "224.0.0.251"}}, {{kRefused, "is a multicast address"}}},
      {"the limited broadcast",
       {{7, "255.255.255.255"}},
       {{kRefused, "is the limited broadcast address"}}},
      {"the subnet's network address",
       {{7, "198.18.1.0"}},
       {{kRefused, "is the network address of its subnet 198.18.1.0/24"}}},
      {"the subnet's broadcast address",
       {{7, "198.18.1.255"}},
       {{kRefused, "is the broadcast address of its subnet 198.18.1.0/24"}}},
      {"a netmask that makes the address a broadcast",
       {{8, "255.255.255.252"}, {7, "198.18.1.7"}, {9, "0.0.0.0"}},
       {{kRefused, "198.18.1.7 is the broadcast address of its subnet 198.18.1.4/30"}}},
      {"a multicast gateway",
       {{9, "239.1.1.1"}},
       {{kRefused, "field09 (gateway) 239.1.1.1 is a multicast address"}}},
      {"a control character in the name",
       {{11, control.c_str()}},
       {{kRefused, "field11 (name) holds a control character at byte 4"}}},
      {"a C1 control in the name", {{11, c1.c_str()}}, {{kRefused, "control character at byte 5"}}},
      {"a name that fills the member", {{11, full.c_str()}}, {}},
      {"a name over the capacity",
       {{11, over.c_str()}},
       {{kRefused, "field11 (name) is longer than its 127 bytes"}}},
      {"a gateway outside the subnet",
       {{9, "198.18.2.1"}},
       {{kWarning, "field09 (gateway) 198.18.2.1 is outside the device's subnet 198.18.1.0/24"}}},
      {"a new address leaves the old gateway outside",
       {{7, "198.18.1.9"}, {8, "255.255.255.252"}},
       {{kWarning, "field09 (gateway) 198.18.1.1 is outside the device's subnet 198.18.1.8/30"}}},
      {"another device's configured address",
       {{7, "198.18.1.6"}},
       {{kWarning, "198.18.1.6 is already used by the device 02:5a:c6:12:01:06"}}},
      {"the address another device answered from",
       {{7, "198.18.1.66"}},
       {{kWarning, "198.18.1.66 is already used by the device 02:5a:c6:12:01:06"}}},
      {"the host's own address",
       {{7, "198.18.1.250"}},
       {{kWarning, "198.18.1.250 is this host's address on zhost"}}},
      {"an address off the link's subnet",
       {{7, "198.18.7.5"}, {9, "198.18.7.1"}},
       {{kWarning,
         "198.18.7.5 is outside the subnet 198.18.1.0/24 of zhost, the link the "
         "device answered on"}}},
  };
  const std::vector<ZrLocalAddress> locals = Locals();
  const std::deque<ZrDevice> others = Others();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZrDevice device = Device();
    // The setting starts as the device's own record, so members that a case doesn't list keep
    // values that bring no finding by themselves.
    ZrCommRequest setting = device.Record();
    setting.type = 1;
    std::vector<unsigned> changed;
    for (const Change& change : c.changes) {
      changed.push_back(change.field);
      if (change.field == 11) {
        // The old name is cleared first, because the copy brings no terminating zero and a shorter
        // name would keep the tail of "lab-5". The copy is capped at the member's size, so the
        // over-long name can't run into the next member.
        std::memset(setting.field11, 0, sizeof setting.field11);
        std::memcpy(setting.field11, change.value,
                    std::min(std::strlen(change.value), sizeof setting.field11));
      } else {
        // The table's field number picks the member, so it must be one that ZrFindField knows and
        // that holds an address.
        SetAddress(ZrFindField(change.field)->In(setting), change.value);
      }
    }
    ZrSettingContext context;
    // The context holds pointers, so the device, locals and others must live until the check
    // returns.
    context.device = &device;
    context.locals = &locals;
    context.others = &others;
    const std::vector<ZrSettingFinding> findings = ZrCheckSetting(setting, changed, context);
    // This is an assertion because the loop below uses the same index for both lists.
    ASSERT_EQ(findings.size(), c.expected.size());
    bool refused = false;
    bool warned = false;
    for (size_t i = 0; i < findings.size(); ++i) {
      EXPECT_EQ(findings[i].level, c.expected[i].first) << findings[i].reason;
      EXPECT_THAT(findings[i].reason, HasSubstr(c.expected[i].second));
      refused |= findings[i].level == kRefused;
      warned |= findings[i].level == kWarning;
    }
    // The verdict: refusals always stop it, warnings unless forced.
    EXPECT_EQ(ZrSettingVerdict(findings, false).ok(), findings.empty());
    // Force lifts warnings only: a setting with one refusal stays refused, however many warnings
    // come with it.
    EXPECT_EQ(ZrSettingVerdict(findings, true).ok(), !refused);
    // The hint at force is looked for only where forcing would help, that is, with warnings and no
    // refusal.
    if (warned && !refused) {
      EXPECT_THAT(ZrSettingVerdict(findings, false).reason, HasSubstr("force"));
    }
  }
}

// The text is checked at its full length here. Once in a record it would be cut to the member, and
// the reason could no longer give the real length, 300.
TEST(SettingCheck, ATextIsCheckedBeforeARecordCutsIt) {
  const ZrFieldInfo* name = ZrFindField(11);
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(ZrCheckSettingText(*name, std::string(127, 'x')).empty());
  const std::vector<ZrSettingFinding> over = ZrCheckSettingText(*name, std::string(300, 'x'));
  // The size is asserted first because over[0] is read next.
  ASSERT_EQ(over.size(), 1u);
  EXPECT_THAT(over[0].reason, HasSubstr("longer than its 127 bytes (300)"));
  // The bell is a control character, so a text of legal length is still refused for what it holds.
  EXPECT_EQ(ZrCheckSettingText(*name, "bell\a").size(), 1u);
}

}  // namespace
