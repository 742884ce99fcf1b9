// The address conflict rule on devices made by hand and the host's
// addresses given: which devices share an address, which are outside the
// subnet of the link they answered on, and how that follows a device that
// moves or is gone.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <zrcomm/conflicts.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The result is in network byte order, the form s_addr holds, so its four bytes can be copied
// straight into a record field.
in_addr Address(const char* text) {
  in_addr address{};
  inet_pton(AF_INET, text, &address);
  return address;
}

ZrLocalAddress Local(const char* name, unsigned index, const char* address, int prefix) {
  ZrLocalAddress local;
  local.interfaceName = name;
  local.interfaceIndex = index;
  local.address = Address(address);
  local.prefix = prefix;
  local.up = true;
  return local;
}

// A device with identity ..:0N that answered from `from` on interface
// `index`, configured (field07) with `configured` unless empty.
ZrDevice Device(unsigned char n, const char* from, unsigned index, const char* configured) {
  ZrDevice device;
  // Only the last byte varies, so two devices made with the same `n` are one device to the index,
  // whatever their addresses. The same six bytes go into field14, so the packed record agrees with
  // `identity`.
  device.identity = {0x02, 0x5a, 0xc6, 0x12, 0x01, n};
  ZrCommRequest record;
  std::memcpy(record.field14, device.identity.data(), 6);
  // Without a configured address field07 keeps what the record started with, and the index is then
  // expected to judge the device by the address of its reach.
  if (configured[0] != 0) {
    const in_addr address = Address(configured);
    std::memcpy(record.field07, &address, 4);
  }
  device.answer.Pack(record);
  ZrReach reach;
  reach.address = Address(from);
  reach.interfaceIndex = index;
  reach.interfaceName = index == 1 ? "zhost" : "zhost2";
  device.reaches.push_back(reach);
  return device;
}

const std::vector<ZrLocalAddress> kHost{Local("zhost", 1, "198.18.0.1", 16),
                                        Local("zhost2", 2, "198.19.0.1", 24),
                                        Local("zhost2", 2, "198.19.7.1", 24)};

TEST(Conflicts, EachDeviceIsJudgedByItsConfiguredAddressOnItsOwnLink) {
  struct Case {
    const char* name;
    std::vector<ZrDevice> devices;
    // For each device: how many others share its address, and outside.
    std::vector<size_t> shared;
    // Both vectors run parallel to `devices`: entry i is the expectation for device i, so the
    // three must have the same length.
    std::vector<bool> outside;
  };
  const Case cases[] = {
      {"distinct addresses in the subnet",
       {Device(1, "198.18.1.1", 1, "198.18.1.1"), Device(2, "198.18.1.2", 1, "198.18.1.2")},
       {0, 0},
       {false, false}},
      {"a configured address that another device answers from",
       {Device(1, "198.18.1.1", 1, "198.18.1.2"), Device(2, "198.18.1.2", 1, "198.18.1.2")},
       {1, 1},
       {false, false}},
      {"three devices with one address",
       {Device(1, "198.18.1.1", 1, "198.18.1.9"), Device(2, "198.18.1.2", 1, "198.18.1.9"),
        Device(3, "198.18.1.3", 1, "198.18.1.9")},
       {2, 2, 2},
       {false, false, false}},
      {"no configured address: the address it answered from",
       {Device(1, "198.18.1.1", 1, ""), Device(2, "198.18.1.2", 1, "198.18.1.1")},
       {1, 1},
       {false, false}},
      {"outside the link's subnet, inside another link's",
       {Device(1, "198.18.200.5", 1, "198.19.0.5")},
       {0},
       {true}},
      {"in the second address's subnet of its link",
       {Device(1, "198.19.7.5", 2, "198.19.7.5")},
       {0},
       {false}},
      {"outside both subnets of its link", {Device(1, "198.19.9.5", 2, "198.19.9.5")}, {0}, {true}},
      {"heard on two links, in the subnet of the second",
       {[] {
         ZrDevice device = Device(1, "198.19.0.5", 2, "198.18.3.3");
         ZrReach second = device.reaches.front();
         second.interfaceIndex = 1;
         device.reaches.push_back(second);
         return device;
       }()},
       {0},
       {false}},
      {"a link without an IPv4 address is not judged",
       {Device(1, "10.0.0.5", 7, "10.0.0.5")},
       {0},
       {false}},
      {"one device on two links is one device",
       {Device(1, "198.18.1.1", 1, "198.18.1.1"), Device(1, "198.18.1.1", 1, "198.18.1.1")},
       {0, 0},
       {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZrConflictIndex index(kHost);
    // The whole list goes in before the first question, because what Of says about a device
    // depends on the others already in the index.
    for (const ZrDevice& device : c.devices) index.Add(device);
    for (size_t i = 0; i < c.devices.size(); ++i) {
      const ZrConflicts found = index.Of(c.devices[i]);
      EXPECT_EQ(found.sharedWith.size(), c.shared[i]) << "device " << i;
      EXPECT_EQ(found.outsideSubnet, c.outside[i]) << "device " << i;
      // Any must hold for either kind of conflict: sharing an address or being outside the subnet.
      EXPECT_EQ(found.Any(), c.shared[i] > 0 || c.outside[i]) << "device " << i;
      // A device must not be listed as its own rival. The last case leans on this: it adds
      // identity ..:01 twice with one address and expects 0 others.
      for (const auto& other : found.sharedWith) EXPECT_NE(other, c.devices[i].identity);
    }
  }
}

TEST(Conflicts, TheIndexFollowsADeviceThatMovesOrIsGone) {
  ZrConflictIndex index(kHost);
  ZrDevice first = Device(1, "198.18.1.1", 1, "198.18.1.5");
  // The second device answers from the address it is configured with, while the first and third
  // answer from elsewhere but are configured with the same one. All three therefore meet at
  // 198.18.1.5.
  const ZrDevice second = Device(2, "198.18.1.5", 1, "198.18.1.5");
  const ZrDevice third = Device(3, "198.18.1.6", 1, "198.18.1.5");
  index.Add(first);
  index.Add(second);
  index.Add(third);
  ASSERT_EQ(index.Of(first).sharedWith.size(), 2u);
  // In the order added.
  EXPECT_EQ(index.Of(first).sharedWith[0], second.identity);
  EXPECT_EQ(index.Of(first).sharedWith[1], third.identity);
  EXPECT_EQ(index.At(Address("198.18.1.5")).size(), 3u);

  const in_addr moved = Address("198.18.1.7");
  // Only the configured address in the record changes; identity and reaches stay. Adding the
  // device again must therefore replace its old entry, or it would still be counted at 198.18.1.5.
  ZrCommRequest answer = first.Record();
  std::memcpy(answer.field07, &moved, 4);
  first.answer.Pack(answer);
  index.Add(first);
  EXPECT_FALSE(index.Of(first).Any());
  EXPECT_EQ(index.Of(second).sharedWith, std::vector<std::vector<unsigned char>>{third.identity});

  // Removal goes by identity, so the caller needs no knowledge of the address the device was filed
  // under.
  index.Remove(third.identity);
  EXPECT_FALSE(index.Of(second).Any());
  EXPECT_TRUE(index.At(Address("198.18.1.6")).empty());
  EXPECT_EQ(index.At(moved), std::vector<std::vector<unsigned char>>{first.identity});
}

TEST(Conflicts, OutsideSubnetNamesTheLinkItJudgedBy) {
  const ZrConflictIndex index(kHost);
  ZrLocalAddress link;
  EXPECT_TRUE(index.OutsideSubnet(Address("198.20.0.1"), 1, &link));
  EXPECT_EQ(link.interfaceName, "zhost");
  EXPECT_EQ(link.prefix, 16);
  EXPECT_FALSE(index.OutsideSubnet(Address("198.19.7.200"), 2, &link));
  EXPECT_EQ(link.address.s_addr, Address("198.19.7.1").s_addr);
}

}  // namespace
