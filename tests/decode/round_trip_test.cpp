// Records composed by the encoder decode back into the values they held,
// with exactly the differences that the wire imposes (see ExpectedDecode).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "harness/record_generator.h"
#include "harness/round_trip.h"
#include "support/record_members.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"

namespace {

using zrdecode::CarriedIds;
using zrdecode::ExpectedDecode;
using zrtest::FirstDifference;

// The three counts at the end of the test must come out above zero, so this has to stay high
// enough for the random records to reach those paths.
constexpr int kRecordsPerType = 60;

// Types whose datagrams carry the map switch field, and with it the second channel map.
bool Extended(int32_t type) {
  return type == 12 || type == 15;
}
bool Configuration(int32_t type) {
  return type == 3 || Extended(type);
}

class RoundTrip : public testing::TestWithParam<int32_t> {};

TEST_P(RoundTrip, RandomRecordsComeBackAsSent) {
  const int32_t type = GetParam();
  std::mt19937 rng(1000u + static_cast<unsigned>(type));  // fixed, so a failure reproduces
  auto packet = std::make_unique<UDPPacket>();
  auto parser = std::make_unique<UDPUnpacket>();
  int renumbered = 0;
  int skipped = 0;
  int inChannels2 = 0;
  for (int i = 0; i < kRecordsPerType; ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const ZrCommRequest sent = zrdecode::RandomRequest(rng, type);
    ASSERT_EQ(packet->UDPPacketCompose(sent), kOk);
    // Read from the datagram itself, so the expectation follows what was really sent rather than a
    // table of fields per type.
    const std::set<unsigned> carried = CarriedIds(packet->Data(), packet->Length());
    EXPECT_EQ(carried.count(kZrMapSwitchFieldId) != 0, Extended(type));

    ASSERT_EQ(parser->UDPUnpacketParse(packet->Data(), packet->Length()), kOk);
    ZrCommRequest decoded;
    ASSERT_EQ(parser->UDPUnpacketGet(decoded), kOk);
    EXPECT_EQ(FirstDifference(ExpectedDecode(sent, carried), decoded), "");

    // Follows the numbering on the wire: from 0, in map order, leaving out negative keys. With a
    // channelCount of 3 and keys -1, 1, 5, the -1 does not move index, 1 is compared with 0 and
    // counts as renumbered, and 5 counts as skipped.
    int32_t index = 0;
    for (const auto& entry : sent.channels) {
      if (entry.first >= sent.channelCount) {
        ++skipped;
      } else if (entry.first >= 0 && entry.first != index++) {
        ++renumbered;
      }
    }
    if (!decoded.channels2.empty()) ++inChannels2;
  }
  // The random records reach every path that the type has.
  if (Configuration(type)) {
    // Without these checks the comparison could pass on records whose channels were dense from the
    // start.
    EXPECT_GT(renumbered, 0);
    EXPECT_GT(skipped, 0);
  }
  if (Extended(type)) {
    EXPECT_GT(inChannels2, 0);
  }
}

// Every request type that has a datagram layout.
INSTANTIATE_TEST_SUITE_P(ComposingTypes, RoundTrip,
                         testing::Values(1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return "type" + std::to_string(info.param);
                         });

// The expectation itself, on one record whose every difference is known.
TEST(RoundTripExpectation, AppliesTheDifferencesOfTheWire) {
  ZrCommRequest sent;
  sent.type = 12;
  // A nonzero value comes back as 1 here, as does field45 below.
  sent.field06 = 7;
  // The bytes after the terminator are lost: "ab" comes back.
  std::memcpy(sent.field11, "ab\0zz", 5);
  std::memcpy(sent.dstAddr, "10.0.0.1", 8);
  sent.spareWord1 = 5;
  sent.fieldMask = 0xFFFF;
  // Of the keys -1, 1 and 5 only 1 gets through, as channel 0: -1 is negative and 5 is not below
  // the channelCount of 3.
  sent.channels[-1].field23 = 1;
  sent.channels[1].field45 = 9;
  sent.channels[1].spareInt1 = 4;
  sent.channels[1].doInfos[0].words[0] = 3;
  // The last number has no partner, so it is dropped and "1,a,2,b," remains.
  std::memcpy(sent.channels[1].presets, "1,a,2,b,3", 9);
  sent.channels[5].field23 = 5;
  sent.channels2[0].field23 = 2;
  sent.channelCount = 3;

  ZrCommRequest expected;
  expected.type = 12;
  expected.field06 = 1;
  std::memcpy(expected.field11, "ab", 2);
  expected.channels[0].field45 = 1;
  std::memcpy(expected.channels[0].presets, "1,a,2,b,", 8);
  expected.channels2[0].field23 = 2;
  // The sent mask of 0xFFFF plays no part; the expected one is built from presence bits. Ids 42,
  // 45 and 59 are passed as carried but add no bit.
  expected.fieldMask = (1u << ZrFindField(1)->presenceBit) | (1u << ZrFindField(6)->presenceBit) |
                       (1u << ZrFindField(11)->presenceBit) | (1u << ZrFindField(23)->presenceBit) |
                       (1u << ZrFindField(25)->presenceBit);
  EXPECT_EQ(FirstDifference(expected, ExpectedDecode(sent, {1, 6, 11, 23, 25, 42, 45, 59})), "");

  // Without the map switch the second map is not sent; a channel field not
  // carried keeps its default.
  expected.channels2.clear();
  expected.channels[0].field45 = 0;
  std::memset(expected.channels[0].presets, 0, sizeof expected.channels[0].presets);
  expected.fieldMask &= ~(1u << ZrFindField(11)->presenceBit);
  std::memset(expected.field11, 0, sizeof expected.field11);
  ZrCommRequest type3 = sent;
  type3.type = 3;
  expected.type = 3;
  EXPECT_EQ(FirstDifference(expected, ExpectedDecode(type3, {1, 6, 23, 25})), "");
}

}  // namespace
