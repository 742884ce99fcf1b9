// The records: their zero state, reset, and copies that share nothing.
#include <gtest/gtest.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/records.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "support/record_assert.h"
#include "support/record_members.h"

using zrtest::AddChannels;
using zrtest::FillRequest;
using zrtest::PlainMembers;
using zrtest::SameChannel;
using zrtest::SameRequest;

namespace {

// The tests overwrite and compare DOInfo entries as raw bytes, which is only sound for a trivially
// copyable type.
static_assert(std::is_trivially_copyable_v<DOInfo>, "DOInfo is plain data");

bool AllZero(const zrtest::MemberSpan& span) {
  return std::all_of(span.bytes, span.bytes + span.size, [](unsigned char b) { return b == 0; });
}

// A record with something non-zero in every member and channels in both maps.
ZrCommRequest BusyRecord(unsigned char seed) {
  ZrCommRequest request;
  FillRequest(request, seed);
  AddChannels(request.channels, {-2, 0, 1, 7}, seed);
  // The other seed keeps the two maps apart: key 0 exists in both, and a copy that mixed them up
  // would show.
  AddChannels(request.channels2, {0, 3}, static_cast<unsigned char>(seed + 50));
  return request;
}

TEST(ZrCommRequest, StartsAllZeroWithEmptyMaps) {
  ZrCommRequest request;
  for (const auto& span : PlainMembers(request)) EXPECT_TRUE(AllZero(span)) << span.name;
  EXPECT_TRUE(request.channels.empty());
  EXPECT_TRUE(request.channels2.empty());
}

TEST(ZrCommRequest, ResetGivesTheNewRecord) {
  ZrCommRequest request = BusyRecord(1);
  // Without this check, a member that was never filled would pass the comparison after Reset even
  // if Reset skipped it.
  for (const auto& span : PlainMembers(request)) {
    ASSERT_FALSE(AllZero(span)) << span.name << " was not filled";
  }
  request.Reset();
  EXPECT_TRUE(SameRequest(request, ZrCommRequest{}));
}

// field65 is the one member whose default is 1, so a channel cannot be reset by clearing its bytes
// to zero.
TEST(ZrChConf, DefaultsAreZeroExceptField65) {
  ZrChConf channel;
  for (const auto& span : PlainMembers(channel)) {
    if (span.name == "field65") {
      EXPECT_EQ(span.size, 1u);
      EXPECT_EQ(span.bytes[0], 1);
    } else {
      EXPECT_TRUE(AllZero(span)) << span.name;
    }
  }
  EXPECT_TRUE(channel.doInfos.empty());
}

TEST(ZrCommRequest, CopiesAreEqualAndIndependent) {
  // The twin is built separately from the same seed instead of being copied from source. If a copy
  // shared storage with its source, a copied twin might change along with it and hide the fault.
  const ZrCommRequest twin = BusyRecord(2);
  ZrCommRequest source = BusyRecord(2);
  ZrCommRequest copy(source);
  ASSERT_TRUE(SameRequest(copy, source));

  // The changes reach each level: a channel's own bytes, a DOInfo value, the entries of both maps
  // and a plain member of the request.
  ZrChConf& channel = copy.channels.at(1);
  channel.field24[0] = 'Z';
  channel.doInfos.begin()->second = DOInfo{};
  channel.doInfos.erase(std::prev(channel.doInfos.end()));
  copy.channels2.at(3).doInfos.clear();
  copy.channels.erase(7);
  copy.field05[0] = 'Z';
  EXPECT_TRUE(SameRequest(source, twin));
}

TEST(ZrCommRequest, AssignmentReplacesEverythingTheDestinationHeld) {
  const ZrCommRequest source = BusyRecord(3);
  ZrCommRequest sparse;  // zeros and empty maps must overwrite, too
  sparse.type = 6;
  sparse.channels[0];

  ZrCommRequest dest = BusyRecord(9);
  // Key 42 is absent from source, so it must be gone after the assignment; merging the maps
  // instead of replacing them would leave it behind.
  AddChannels(dest.channels, {42}, 9);
  dest = source;
  EXPECT_TRUE(SameRequest(dest, source));
  dest = sparse;
  EXPECT_TRUE(SameRequest(dest, sparse));
  EXPECT_EQ(dest.channels2.size(), 0u);
}

TEST(ZrCommRequest, CopiesBytesBeyondATextsEnd) {
  ZrCommRequest source;
  std::memset(source.field05, 'q', sizeof source.field05);
  // The strcpy writes 'a', 'b' and a zero, so index 3 still holds 'q'. A copy that stopped at the
  // terminator would lose it.
  std::strcpy(source.field05, "ab");
  ZrCommRequest copy;
  copy = source;
  EXPECT_EQ(std::memcmp(copy.field05, source.field05, sizeof source.field05), 0);
  EXPECT_EQ(copy.field05[3], 'q');
}

TEST(ZrCommRequest, SelfAssignmentChangesNothing) {
  const ZrCommRequest twin = BusyRecord(4);
  ZrCommRequest request = BusyRecord(4);
  const ZrCommRequest& alias = request;
  // An assignment that cleared the destination before reading the source would empty the record
  // here. The map is then assigned to itself in the same way.
  request = alias;
  EXPECT_TRUE(SameRequest(request, twin));
  const auto& channelsAlias = request.channels;
  request.channels = channelsAlias;
  EXPECT_TRUE(SameRequest(request, twin));
}

TEST(ZrChConf, CopiesShareNoDOInfoEntries) {
  ZrCommRequest holder = BusyRecord(5);
  const ZrChConf& source = holder.channels.at(0);
  // A snapshot of the source to compare with after each change to a copy.
  const ZrChConf twin = source;
  ASSERT_EQ(source.doInfos.size(), 2u);

  ZrChConf copy(source);
  ASSERT_TRUE(SameChannel(copy, source));
  auto* bytes = reinterpret_cast<unsigned char*>(&copy.doInfos.begin()->second);
  // Flipping all bits of a byte changes it whatever its value, so the copy's entry surely differs
  // from the source's.
  bytes[0] ^= 0xFF;
  copy.doInfos.erase(std::prev(copy.doInfos.end()));
  copy.presets[0] = '!';
  EXPECT_TRUE(SameChannel(source, twin));

  // Assignment is checked apart from the copy constructor, since either could share entries on its
  // own.
  ZrChConf assigned;
  assigned = source;
  assigned.doInfos.clear();
  EXPECT_TRUE(SameChannel(source, twin));
}

}  // namespace
