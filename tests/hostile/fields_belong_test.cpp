// The cheap look at a datagram's field ids that a host takes before the
// decode: channel fields in a type without channels are refused, everything
// else is left to the parser.
#include <gtest/gtest.h>
#include <zrcomm/datagram.h>

#include <algorithm>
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
  // The last three bytes are the checksum field: id, length 1 and value. The new field goes in
  // front of them as id 23, length 4 and the big-endian value 7; the checksum is not recomputed.
  datagram.insert(datagram.end() - 3, {23, 4, 0, 0, 0, 7});
  return datagram;
}

// The offset of the datagram's first field `id`, or its size.
size_t FieldAt(const Bytes& datagram, unsigned id) {
  // Fields start after the eight bytes of magic, each as an id byte, a length byte and the value,
  // so a step is 2 plus the length: a four-byte type field at 8 puts the next field at 14.
  size_t at = 8;
  while (at + 2 <= datagram.size() && datagram[at] != id) at += 2 + datagram[at + 1];
  // A length byte that claims more than is left carries the offset past the end; the clamp brings
  // it back to the size.
  return std::min(at, datagram.size());
}

// The datagram with its type field's value replaced (the checksum is not
// looked at here).
Bytes WithType(Bytes datagram, int32_t type) {
  // The datagram must hold a type field with a four-byte value, because the writes below go to
  // this offset without another check.
  const size_t at = FieldAt(datagram, 1);
  // Highest byte first: type -5 is written as FF FF FF FB.
  for (int k = 0; k < 4; ++k)
    datagram[at + 2 + k] = static_cast<unsigned char>(static_cast<uint32_t>(type) >> (24 - 8 * k));
  return datagram;
}

// Cuts out six bytes, the id, the length and four value bytes, so the field must be present. The
// checksum stays as it was.
Bytes WithoutTypeField(Bytes datagram) {
  const size_t at = FieldAt(datagram, 1);
  datagram.erase(datagram.begin() + static_cast<long>(at),
                 datagram.begin() + static_cast<long>(at + 6));
  return datagram;
}

TEST(LookAtFields, TellsTheTypeADatagramDecodesToAndItsFirstChannelField) {
  struct Case {
    const char* name;
    Bytes datagram;
    bool framed, typeSeen;
    int32_t type;
    // The id of the first channel field, or -1 when the look meets none.
    int channelField;
  };
  const Bytes info = zrtest::ComposedDatagram(hostile::Reply(1));
  Bytes twoTypes = info;  // a second type field, after the first: the last one counts
  twoTypes.insert(twoTypes.end() - 3, {1, 4, 0, 0, 0, 12});
  Bytes oddType = WithoutTypeField(info);  // a type field of three bytes is no type
  // Offset 8 is right after the magic, so this is the first field the look meets.
  oddType.insert(oddType.begin() + 8, {1, 3, 0, 0, 12});
  // One flipped byte of the magic is enough: the type is then expected as unseen and 0, although
  // the type field itself is intact.
  Bytes notMagic = info;
  notMagic[1] ^= 0xFF;
  // Being framed depends on the magic alone: the bare eight bytes, and the datagram cut after two
  // of the type's four value bytes, are still framed though no type is seen.
  const std::vector<Case> cases = {
      {"an information reply", info, true, true, 6, -1},
      {"a configuration", zrtest::ComposedDatagram(OfType(12)), true, true, 12, 23},
      {"two type fields", twoTypes, true, true, 12, -1},
      {"no type field", WithoutTypeField(info), true, false, 0, -1},
      {"a type field of three bytes", oddType, true, false, 0, -1},
      {"a negative type", WithType(info, -5), true, true, -5, -1},
      {"not the magic", notMagic, false, false, 0, -1},
      {"the magic alone", Bytes(info.begin(), info.begin() + 8), true, false, 0, -1},
      {"cut in the type field", Bytes(info.begin(), info.begin() + FieldAt(info, 1) + 4), true,
       false, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZrFieldLook look = ZrLookAtFields(c.datagram.data(), c.datagram.size());
    EXPECT_EQ(look.framed, c.framed);
    EXPECT_EQ(look.typeSeen, c.typeSeen);
    EXPECT_EQ(look.type, c.type);
    EXPECT_EQ(look.channelField, c.channelField);
  }
}

TEST(FieldsBelongToType, ChannelFieldsAreRefusedOnlyInTypesWithoutChannels) {
  struct Case {
    const char* name;
    Bytes datagram;
    bool belongs;
    std::string why;
  };
  const Bytes info = zrtest::ComposedDatagram(hostile::Reply(1));
  // It carries a channel field as well, so accepting it shows that the field is not held against a
  // datagram without the magic.
  Bytes notMagic = WithChannelField(info);
  notMagic[0] ^= 0xFF;
  // A missing type is reported as type 0 and refused like other types without channels. Cutting
  // two bytes off the end leaves just the id of the checksum field, which is no reason to refuse.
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
      {"a type without a layout with a channel field", WithType(WithChannelField(info), 7), false,
       "it carries channel fields (field 23) though type 7 has no channels"},
      {"no type field at all, with a channel field", WithoutTypeField(WithChannelField(info)),
       false, "it carries channel fields (field 23) though type 0 has no channels"},
      {"not the magic, left to the parser", notMagic, true, ""},
      {"shorter than the magic", Bytes(info.begin(), info.begin() + 5), true, ""},
      {"the last field cut short", Bytes(info.begin(), info.end() - 2), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh string for each row, so that accepted rows also prove that no reason was written.
    std::string why;
    EXPECT_EQ(ZrFieldsBelongToType(c.datagram.data(), c.datagram.size(), &why), c.belongs);
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
