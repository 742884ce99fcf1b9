// The cheap look at a datagram's field ids that a host takes before the
// decode: channel fields in a type without channels are refused, everything
// else is left to the parser.
#include <gtest/gtest.h>
#include <zrcomm/datagram.h>

#include <string>
#include <vector>

#include "datagrams.h"
#include "hostile_datagrams.h"

namespace {

using hostile::Bytes;

ZrCommRequest OfType(int32_t type) {
  ZrCommRequest request;
  request.type = type;
  request.channelCount = 1;
  request.channels[0];
  return request;
}

// Appends one channel field (23 with a value) before the checksum field.
Bytes WithChannelField(Bytes datagram) {
  datagram.insert(datagram.end() - 3, {23, 4, 0, 0, 0, 7});
  return datagram;
}

TEST(FieldsBelongToType, ChannelFieldsAreRefusedOnlyInTypesWithoutChannels) {
  struct Case {
    const char* name;
    Bytes datagram;
    bool belongs;
    std::string why;
  };
  const Bytes info = zrtest::ComposedDatagram(hostile::Reply(1));
  Bytes notMagic = WithChannelField(info);
  notMagic[0] ^= 0xFF;
  const std::vector<Case> cases = {
      {"information reply", info, true, ""},
      {"information reply with a channel field", WithChannelField(info), false,
       "it carries channel fields (field 23) though type 6 has no channels"},
      {"information reply padded with field 25",
       hostile::PaddedWithChannels(hostile::Reply(1), 2000), false,
       "it carries channel fields (field 25) though type 6 has no channels"},
      {"configuration with its channels", zrtest::ComposedDatagram(OfType(3)), true, ""},
      {"extended configuration with its channels", zrtest::ComposedDatagram(OfType(12)), true, ""},
      {"a header-only type with a channel field",
       WithChannelField(zrtest::ComposedDatagram(OfType(2))), false,
       "it carries channel fields (field 23) though type 2 has no channels"},
      {"not the magic, left to the parser", notMagic, true, ""},
      {"shorter than the magic", Bytes(info.begin(), info.begin() + 5), true, ""},
      {"the last field cut short", Bytes(info.begin(), info.end() - 2), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(ZrFieldsBelongToType(c.datagram.data(), c.datagram.size(), &why), c.belongs);
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
