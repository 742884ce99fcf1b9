// The roles as data, identity text both ways, and the one comparison of
// records: what every caller of the layer reads instead of restating it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zrcomm/configure.h>
#include <zrcomm/discovery.h>
#include <zrcomm/identity.h>
#include <zrcomm/record_compare.h>
#include <zrcomm/roles.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using ::testing::HasSubstr;

TEST(Roles, NameTheirFieldsAndAreTheLayersDefaults) {
  int count = 0;
  const ZrRoleInfo* roles = ZrRoles(&count);
  ASSERT_EQ(count, 7);
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.insert(roles[i].name);
    // Pointers are compared, not contents: both lookups must return the row of the one table. This
    // also means that no two roles share a name or a field id, since the later one would then be
    // found as the earlier.
    EXPECT_EQ(ZrFindRole(roles[i].name), &roles[i]);
    EXPECT_EQ(ZrRoleOfField(roles[i].fieldId), &roles[i]);
    const ZrFieldInfo* row = ZrFindField(roles[i].fieldId);
    ASSERT_NE(row, nullptr) << roles[i].name;
    EXPECT_EQ(row->scope, ZrFieldScope::kRequest);
  }
  EXPECT_EQ(names, (std::set<std::string>{"identity", "addressee", "address", "netmask", "gateway",
                                          "gateway2", "name"}));
  // Lookups go by the name of the role, so the name of a member finds nothing, and neither does
  // the id of a field without a role.
  EXPECT_EQ(ZrFindRole("field11"), nullptr);
  EXPECT_EQ(ZrRoleOfField(5), nullptr);
  EXPECT_EQ(ZrFindField(ZrFindRole("identity")->fieldId)->memberSize, kZrIdentitySize);

  // The options are left as constructed, so these lines tie the defaults to the table. Changing
  // the field of a role without the matching default fails here.
  const ZrDiscoveryOptions discovery;
  EXPECT_EQ(discovery.requestType, kZrInformationType);
  EXPECT_EQ(discovery.identityField, ZrFindRole("identity")->fieldId);
  EXPECT_EQ(discovery.replyTypes, (std::vector<int32_t>{6, 18}));
  const ZrConfigureOptions configure;
  EXPECT_TRUE(ZrIsNetworkSettingType(configure.type));
  EXPECT_EQ(configure.addresseeField, ZrFindRole("addressee")->fieldId);
  EXPECT_EQ(configure.addressField, ZrFindRole("address")->fieldId);
  EXPECT_EQ(ZrEndpointOptions{}.port, kZrHostPort);
  for (int32_t type : {0, 2, 6, 13, 15, 18}) EXPECT_FALSE(ZrIsNetworkSettingType(type)) << type;
}

TEST(IdentityText, IsSixColonSeparatedPairsAndNothingElse) {
  std::vector<unsigned char> bytes;
  // Either case is read, but the text is written in lower case, so 5A comes back as 5a.
  ASSERT_TRUE(ZrParseIdentity("02:5A:c6:12:01:05", &bytes));
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0x02, 0x5a, 0xc6, 0x12, 0x01, 0x05}));
  EXPECT_EQ(ZrIdentityText(bytes), "02:5a:c6:12:01:05");
  // A null pointer is allowed when the length is 0.
  EXPECT_EQ(ZrIdentityText(nullptr, 0), "");

  struct Case {
    const char* text;
    const char* why;
  };
  // Bytes are counted from 1 in the reasons. In "02::5a:c6:12:01" the second byte has no digits,
  // and that is reported before the number of bytes is looked at.
  const Case wrong[] = {
      {"02:5a:c6:12:01:0", "1 digit in byte 6"},   {"02:5a:c6:12:01:005", "3 digits in byte 6"},
      {"02:5a:c6:12:01", "5 bytes, not six"},      {"02:5a:c6:12:01:05:07", "more than six bytes"},
      {"02:5a:c6:12:01:05:", "ends with a colon"}, {"02::5a:c6:12:01", "0 digits in byte 2"},
      {"025ac6120105", "12 digits in byte 1"},     {"02:5a:c6:12:01:0g", "'g' in byte 6"},
      {" 02:5a:c6:12:01:05", "' ' in byte 1"},     {"", "0 digits in byte 1"},
  };
  for (const Case& c : wrong) {
    SCOPED_TRACE(c.text);
    // Starts with a byte of its own, so that a failed parse that clears or partly fills the output
    // is noticed.
    std::vector<unsigned char> kept{9};
    const ZrStatus parsed = ZrParseIdentity(c.text, &kept);
    EXPECT_EQ(parsed.code, ZrErrc::kInvalidArgument);
    EXPECT_THAT(parsed.reason, HasSubstr(c.why));
    // The reason quotes the whole refused text, which makes a leading space visible.
    EXPECT_THAT(parsed.reason, HasSubstr(std::string("'") + c.text + "'"));
    EXPECT_EQ(kept, std::vector<unsigned char>{9});
  }
}

TEST(RecordCompare, ListsTheMembersThatDifferByOneRule) {
  ZrCommRequest a;
  std::strcpy(a.field11, "lab-5");
  ZrCommRequest b = a;
  // What follows a text's terminator does not count.
  b.field11[100] = 'x';
  EXPECT_TRUE(ZrDifferingMembers(a, b).empty());
  b.field07[3] = 9;
  b.field06 = 1;
  std::strcpy(b.field13, "other");
  std::vector<std::string> names;
  for (const ZrFieldInfo* row : ZrDifferingMembers(a, b)) names.push_back(row->member);
  // The members were changed in the order 07, 06, 13 but are listed by the table's order.
  EXPECT_EQ(names, (std::vector<std::string>{"field06", "field07", "field13"}));
  // Among chosen ids only, in their order; ids without a member passed over.
  const uint8_t chosen[] = {13, 200, 7, 11};
  names.clear();
  for (const ZrFieldInfo* row : ZrDifferingMembers(a, b, chosen, 4)) names.push_back(row->member);
  EXPECT_EQ(names, (std::vector<std::string>{"field13", "field07"}));
  EXPECT_FALSE(ZrSameMember(*ZrFindField(6), &a.field06, &b.field06));
}

}  // namespace
