// The channel and request steps below the parser: a field that breaks its
// length rule leaves no trace, neither a member nor a bit nor a channel,
// and does not move the channel cursor.
#include <gtest/gtest.h>

#include <vector>

#include "harness/decoding.h"
#include "records/field_decoder.h"
#include "support/record_members.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"

namespace {

using zrcomm::detail::FieldDecoder;
using zrdecode::AllRows;
using zrtest::FirstDifference;

TEST(FieldDecoder, RefusedFieldChangesNothing) {
  const std::vector<unsigned char> data(256, 1);
  for (const ZrFieldInfo* row : AllRows()) {
    for (int n : {row->MinLength() - 1, row->MaxLength() + 1}) {
      if (n < 0 || n > kZrMaxFieldData) continue;
      SCOPED_TRACE(std::to_string(row->id) + " of " + std::to_string(n));
      ZrCommRequest record;
      FieldDecoder decoder(record);
      EXPECT_FALSE(decoder.Decode(*row, data.data(), n));
      EXPECT_EQ(FirstDifference(ZrCommRequest{}, record), "");
    }
  }
}

TEST(FieldDecoder, RefusedFieldDoesNotMoveTheCursor) {
  const ZrFieldInfo& close = *ZrFindField(kZrChannelCloseFieldId);
  const ZrFieldInfo& mapSwitch = *ZrFindField(kZrMapSwitchFieldId);
  const unsigned char one[] = {0, 0, 0, 0, 1};
  ZrCommRequest record;
  FieldDecoder decoder(record);
  EXPECT_FALSE(decoder.Decode(close, one, 3));
  EXPECT_FALSE(decoder.Decode(mapSwitch, one, 5));
  ASSERT_TRUE(decoder.Decode(close, one + 1, 4));
  EXPECT_EQ(record.channels.size(), 1u);
  EXPECT_EQ(record.channels.at(0).field25, 1);
  EXPECT_TRUE(record.channels2.empty());
}

}  // namespace
