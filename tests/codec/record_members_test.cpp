// The record comparison that the other tests rely on must notice a change in
// any member, channel or DOInfo entry.
#include <gtest/gtest.h>
#include <zrcomm/records.h>

#include "support/record_assert.h"
#include "support/record_members.h"

using zrtest::PlainMembers;
using zrtest::SameRequest;

namespace {

ZrCommRequest Sample() {
  ZrCommRequest request;
  zrtest::FillRequest(request, 7);
  zrtest::AddChannels(request.channels, {0, 1}, 7);
  zrtest::AddChannels(request.channels2, {0}, 8);
  return request;
}

TEST(RecordMembers, SameRequestNoticesEveryPlainMember) {
  const ZrCommRequest sample = Sample();
  const size_t count = PlainMembers(const_cast<ZrCommRequest&>(sample)).size();
  for (size_t i = 0; i < count; ++i) {
    ZrCommRequest changed = sample;
    // The list is taken anew from the fresh copy, because spans point into the record they came
    // from. Its order is the same for each request, so index i reaches every member once.
    const auto span = PlainMembers(changed)[i];
    SCOPED_TRACE(span.name);
    // One flipped bit in the last byte also proves that the comparison covers a member to its end.
    span.bytes[span.size - 1] ^= 0x01;
    EXPECT_FALSE(SameRequest(changed, sample));
  }
}

TEST(RecordMembers, SameRequestNoticesChannelsAndDOInfos) {
  const ZrCommRequest sample = Sample();
  ZrCommRequest changed = sample;
  const size_t count = PlainMembers(changed.channels2.at(0)).size();
  for (size_t i = 0; i < count; ++i) {
    ZrCommRequest other = sample;
    const auto span = PlainMembers(other.channels2.at(0))[i];
    SCOPED_TRACE(span.name);
    // Here the first byte changes, inside a channel of the second map, so the comparison has to
    // descend into channels2 as well.
    span.bytes[0] ^= 0x01;
    EXPECT_FALSE(SameRequest(other, sample));
  }

  changed.channels.at(1).doInfos.begin()->second = DOInfo{};
  EXPECT_FALSE(SameRequest(changed, sample));
  changed = sample;
  changed.channels.erase(1);
  // Key 5 replaces key 1, so both maps still hold two channels and the size check alone would not
  // notice.
  changed.channels[5];
  EXPECT_FALSE(SameRequest(changed, sample));
  changed = sample;
  changed.channels2.clear();
  EXPECT_FALSE(SameRequest(changed, sample));
}

}  // namespace
