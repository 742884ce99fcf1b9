// Packing a channel's preset text into the four preset fields 42, 77, 78
// and 79: whole pairs of comma-closed items, at most 254 bytes a field.
#include <gtest/gtest.h>
#include <zrcomm/udppacket.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_log.h"
#include "datagram_fields.h"
#include "support/log_capture.h"

using codectest::BuilderBytes;
using codectest::Bytes;
using codectest::CodecLog;
using codectest::Ids;
using codectest::SplitFields;
using Lines = std::vector<std::string>;
using Pieces = std::vector<std::string>;

namespace {

// A pair of two comma-closed items, exactly length characters long.
std::string Pair(size_t length, char tag = 'p') {
  // The tag, its comma and the closing comma take three characters, so length must be at least 3;
  // a smaller one would wrap the unsigned subtraction. Pair(10) is one p, a comma, seven p and a
  // comma.
  return std::string(1, tag) + "," + std::string(length - 3, tag) + ",";
}

std::string Repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

const Lines kDoesNotFit = {"AppendPresetFields: Preset text does not fit."};

// Pairs go into the current field in order until the next one would pass 254 bytes; then the next
// field starts. 100 + 154 fits exactly, while 100 + 155 moves the second pair to field 77. An item
// without its closing comma, or a closed item without a partner such as the tail, is left out with
// no error and no log line. Two bare commas count as a complete pair of empty items.
TEST(PresetFields, PackWholePairsIntoFourFields) {
  const std::string p100 = Pair(100, 'a');
  const std::string p154 = Pair(154, 'b');
  const std::string p155 = Pair(155, 'c');
  const std::string p254 = Pair(254, 'd');
  struct Case {
    const char* name;
    std::string text;
    Pieces pieces;
  };
  const Case cases[] = {
      {"two short pairs", "1,a,2,b,", {"1,a,2,b,", "", "", ""}},
      {"a last item without its comma", "1,a,2", {"1,a,", "", "", ""}},
      {"a single item", "abc", {"", "", "", ""}},
      {"one comma only", "x,y", {"", "", "", ""}},
      {"two empty items", ",,", {",,", "", "", ""}},
      {"three pairs of 100", Repeat(Pair(100), 3), {Pair(100) + Pair(100), Pair(100), "", ""}},
      {"pairs adding up to 254", p100 + p154, {p100 + p154, "", "", ""}},
      {"one character more", p100 + p155, {p100, p155, "", ""}},
      {"four full fields", Repeat(p254, 4), {p254, p254, p254, p254}},
      {"an unterminated tail after four full fields",
       Repeat(p254, 4) + "tail,",
       {p254, p254, p254, p254}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UDPPacket packet;
    zrtest::LogCapture log;
    ASSERT_EQ(packet.AppendPresetFields(c.text.c_str()), kOk);
    EXPECT_TRUE(CodecLog(log).empty());
    const auto fields = SplitFields(BuilderBytes(packet));
    // The four ids go out even when the text, such as abc, yields no pair; unused fields have
    // length zero.
    EXPECT_EQ(Ids(fields), (std::vector<unsigned>{42, 77, 78, 79}));
    Pieces pieces;
    for (const auto& field : fields) pieces.push_back(codectest::Text(field.data));
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST(PresetFields, WorkedExampleBytes) {
  UDPPacket packet;
  ASSERT_EQ(packet.AppendPresetFields("1,a,2,b,"), kOk);
  EXPECT_EQ(BuilderBytes(packet), (Bytes{0x2A, 0x08, '1', ',', 'a', ',', '2', ',', 'b', ',', 0x4D,
                                         0x00, 0x4E, 0x00, 0x4F, 0x00}));
}

// Empty text differs from text without a complete pair: here not even the field headers are
// written.
TEST(PresetFields, EmptyTextSendsNothing) {
  UDPPacket packet;
  EXPECT_EQ(packet.AppendPresetFields(""), kOk);
  EXPECT_EQ(packet.Length(), 0);
}

// Complete pairs are never dropped silently: a text that the four fields
// cannot carry whole is refused.
TEST(PresetFields, RefuseCompletePairsThatCannotBePlaced) {
  struct Case {
    const char* name;
    std::string text;
  };
  // A pair is not split between fields. Two pairs of 200 exceed 254, so each takes a field of its
  // own and the fifth has none left; a pair of 255 is too long even for an empty field.
  const Case cases[] = {
      {"five pairs of 200", Repeat(Pair(200), 5)},
      {"a first pair of 300", Pair(300)},
      {"a pair of 255", Pair(255)},
      {"a long pair after a short one", Pair(10) + Pair(300)},
      {"one short pair after four full fields", Repeat(Pair(254), 4) + "1,2,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UDPPacket packet;
    zrtest::LogCapture log;
    EXPECT_EQ(packet.AppendPresetFields(c.text.c_str()), kErrParam);
    EXPECT_EQ(CodecLog(log), kDoesNotFit);
  }
}

TEST(PresetFields, RefuseANullText) {
  UDPPacket packet;
  zrtest::LogCapture log;
  EXPECT_EQ(packet.AppendPresetFields(nullptr), kErrParam);
  EXPECT_EQ(CodecLog(log), Lines{"AppendPresetFields: Null pointer."});
}

TEST(PresetFields, PresetTextThatDoesNotFitFailsTheCompose) {
  ZrCommRequest request;
  request.type = 12;
  // Five pairs make 1000 characters plus the terminator, which fits the 1024-byte member, so the
  // limit reached is that of the fields.
  std::strcpy(request.channels[0].presets, Repeat(Pair(200), 5).c_str());
  request.channelCount = 1;
  UDPPacket packet;
  zrtest::LogCapture log;
  EXPECT_EQ(packet.UDPPacketCompose(request), kErrParam);
  EXPECT_EQ(CodecLog(log), kDoesNotFit);
  Bytes dest(kZrMaxDatagram);
  int length = -1;
  // After a failed compose there is nothing to fetch, and UDPPacketGet says so with a state error.
  EXPECT_EQ(packet.UDPPacketGet(dest.data(), length), kErrState);
}

// A preset text that fills its 1024 bytes ends there: the member after it
// would complete one more pair if it were read.
TEST(PresetFields, StopAtTheEndOfAFullMember) {
  ZrCommRequest request;
  ZrChConf& channel = request.channels[0];
  // Eight pairs of 127 give 1016 bytes, two pairs to each 254-byte field, and the 8 tail letters
  // fill the member without a terminating zero. Reading on into field43 would close the pair
  // "tailtail,x,", for which no field has room.
  const std::string pairs = Repeat(Pair(127), 8);
  ASSERT_EQ(pairs.size() + 8, sizeof channel.presets);
  std::memcpy(channel.presets, pairs.data(), pairs.size());
  std::memcpy(channel.presets + pairs.size(), "tailtail", 8);
  static_assert(sizeof channel.field43 > 3, "room for a closing pair");
  std::strcpy(channel.field43, ",x,");
  request.channelCount = 1;

  UDPPacket direct;
  ASSERT_EQ(direct.AppendPresetFields(channel.presets, sizeof channel.presets), kOk);
  for (const auto& field : SplitFields(BuilderBytes(direct))) {
    EXPECT_EQ(field.data.size(), 254u) << field.id;
  }

  // The body has to apply the same bound when it passes the member on. Its other fields are
  // skipped here and the preset pieces joined in sending order, which must give back the eight
  // pairs without the tail.
  UDPPacket body;
  ASSERT_EQ(body.AppendConfigZrHD(request), kOk);
  const auto fields = SplitFields(BuilderBytes(body));
  Bytes sent;
  for (const auto& field : fields) {
    if (field.id == 42 || field.id == 77 || field.id == 78 || field.id == 79) {
      sent.insert(sent.end(), field.data.begin(), field.data.end());
    }
  }
  EXPECT_EQ(codectest::Text(sent), pairs);
}

}  // namespace
