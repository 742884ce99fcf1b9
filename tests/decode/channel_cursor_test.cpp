// The channel cursor: which channel of which map each channel field of a
// datagram goes to, and how preset pieces build up a channel's preset text.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "harness/datagram.h"
#include "harness/decoding.h"
#include "harness/log_chain.h"
#include "support/log_capture.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"

namespace {

using zrdecode::Datagram;
using zrdecode::Decode;

constexpr unsigned kField23 = 23;  // a value member of the channel
constexpr unsigned kField26 = 26;  // a text member of the channel
// Field 25 ends a block: it is stored in the current channel, and the channel fields after it go
// to the next key.
constexpr unsigned kClose = kZrChannelCloseFieldId;
constexpr unsigned kSwitch = kZrMapSwitchFieldId;

// The preset ids, in catalogue order.
std::vector<unsigned> PresetIds() {
  // Ids are picked by encoding, so the tests below name a preset by its position here. They index
  // up to ids[3], so a catalogue with fewer preset rows would make them read past the end.
  std::vector<unsigned> ids;
  int count = 0;
  const ZrFieldInfo* rows = ZrChannelFields(&count);
  for (int i = 0; i < count; ++i) {
    if (rows[i].encoding == ZrEncoding::kPresetPiece) ids.push_back(rows[i].id);
  }
  return ids;
}

// A std::map iterates in ascending key order, so the result is sorted whatever order the channels
// were created in. Comparing it with {0, 1} checks the number of channels and their keys at once.
std::vector<int32_t> Keys(const std::map<int32_t, ZrChConf>& channels) {
  std::vector<int32_t> keys;
  for (const auto& entry : channels) keys.push_back(entry.first);
  return keys;
}

// The scan is bounded by the member's size because full preset text leaves no room for a
// terminator; a plain string conversion would run on into the next member.
std::string Presets(const ZrChConf& channel) {
  return std::string(channel.presets, strnlen(channel.presets, sizeof channel.presets));
}

// With no closing field the cursor never leaves its starting place, key 0 of channels, so all
// three fields meet in one channel.
TEST(ChannelCursor, WithoutField25EveryFieldGoesToChannel0) {
  const ZrCommRequest record =
      Decode(Datagram().Value(kField23, 4).Text(kField26, "abc").Value(46, 5).Checksum());
  ASSERT_EQ(Keys(record.channels), (std::vector<int32_t>{0}));
  EXPECT_EQ(record.channels.at(0).field23, 4);
  EXPECT_STREQ(record.channels.at(0).field26, "abc");
  EXPECT_EQ(record.channels.at(0).field46, 5);
  EXPECT_TRUE(record.channels2.empty());
}

// The key is a running count of closed blocks. The values 10, 11 and 12 of field 25 do not choose
// it either: the third block lands at key 2 and merely stores 12 there.
TEST(ChannelCursor, BlocksAreNumberedFrom0InArrivalOrder) {
  // Field 23 never chooses the key: equal values still make two channels.
  const ZrCommRequest record = Decode(Datagram()
                                          .Value(kField23, 5)
                                          .Value(kClose, 10)
                                          .Value(kField23, 5)
                                          .Value(kClose, 11)
                                          .Value(kField23, 2)
                                          .Value(kClose, 12)
                                          .Checksum());
  ASSERT_EQ(Keys(record.channels), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(record.channels.at(0).field23, 5);
  EXPECT_EQ(record.channels.at(1).field23, 5);
  EXPECT_EQ(record.channels.at(2).field23, 2);
  EXPECT_EQ(record.channels.at(2).field25, 12);
}

// Closing moves the cursor to key 1, but a channel is created only when a field is stored in it.
// One closed block therefore leaves keys {0}, and no empty channel trails behind it.
TEST(ChannelCursor, Field25StoresInTheOldChannelAndAddsNoNewOne) {
  EXPECT_EQ(Keys(Decode(Datagram().Value(kField23, 1).Value(kClose, 0).Checksum()).channels),
            (std::vector<int32_t>{0}));
  // A block of field 25 alone is a channel of its own.
  EXPECT_EQ(Keys(Decode(Datagram().Value(kClose, 0).Value(kClose, 0).Checksum()).channels),
            (std::vector<int32_t>{0, 1}));
}

// Data shorter than four bytes is accepted but does not switch. That fits short values being
// filled from the most significant byte: a lone 01 would read as 0x01000000, and 00 00 01 as 256.
TEST(ChannelCursor, MapSwitchNeedsExactlyTheValue1) {
  struct Case {
    const char* name;
    std::vector<unsigned char> data;
    bool switches;
  } cases[] = {
      {"00 00 00 01", {0, 0, 0, 1}, true},
      {"00 00 00 02", {0, 0, 0, 2}, false},
      {"01 00 00 00", {1, 0, 0, 0}, false},
      {"three bytes 00 00 01", {0, 0, 1}, false},
      {"one byte 01", {1}, false},
      {"empty", {}, false},
      {"ff ff ff ff", {0xFF, 0xFF, 0xFF, 0xFF}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first block is closed before the switch, so the cursor stands at key 1 of channels. A
    // switch that takes effect sends the second block to key 0 of channels2; one that does not
    // leaves it at key 1 of channels.
    const ZrCommRequest record = Decode(Datagram()
                                            .Value(kField23, 1)
                                            .Value(kClose, 0)
                                            .Field(kSwitch, c.data)
                                            .Value(kField23, 2)
                                            .Value(kClose, 0)
                                            .Checksum());
    if (c.switches) {
      EXPECT_EQ(Keys(record.channels), (std::vector<int32_t>{0}));
      ASSERT_EQ(Keys(record.channels2), (std::vector<int32_t>{0}));
      EXPECT_EQ(record.channels2.at(0).field23, 2);
    } else {
      ASSERT_EQ(Keys(record.channels), (std::vector<int32_t>{0, 1}));
      EXPECT_EQ(record.channels.at(1).field23, 2);
      EXPECT_TRUE(record.channels2.empty());
    }
    // The switch has no bit of its own.
    EXPECT_EQ(record.fieldMask, (1u << ZrFindField(kField23)->presenceBit) |
                                    (1u << ZrFindField(kClose)->presenceBit));
  }
}

TEST(ChannelCursor, MapSwitchOfFiveBytesIsRefused) {
  auto parser = std::make_unique<UDPUnpacket>();
  // The checksum is correct, so the length of five, one past the limit, is the only thing wrong
  // with this datagram.
  const Datagram datagram = Datagram().Field(kSwitch, {0, 0, 0, 0, 1}).Checksum();
  zrtest::LogCapture log;
  EXPECT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kErrField);
  zrdecode::ExpectLogChain(log, {{"FillStructure", "Invalid payload len 5"},
                                 {"UDPUnpacketParse", "Failed to fill ZrCommRequest, (6)."}});
}

// A second switch does not return to channels and does not empty channels2; it only puts the
// cursor back at key 0. The later fields then merge into what is there: "xy" overwrites the start
// of "abcdef" to give "xycdef", while the preset piece is appended after "1,a,".
TEST(ChannelCursor, SecondSwitchRestartsAtKey0OfChannels2) {
  const std::vector<unsigned> preset = PresetIds();
  const ZrCommRequest record = Decode(Datagram()
                                          .Value(kField23, 1)
                                          .Value(kClose, 0)
                                          .Value(kSwitch, kZrMapSwitchValue)
                                          .Value(kField23, 7)
                                          .Text(kField26, "abcdef")
                                          .Text(preset[0], "1,a,")
                                          .Value(kClose, 0)
                                          .Value(kField23, 8)
                                          .Value(kClose, 0)
                                          .Value(kSwitch, kZrMapSwitchValue)
                                          .Text(kField26, "xy")
                                          .Text(preset[1], "2,b,")
                                          .Checksum());
  EXPECT_EQ(Keys(record.channels), (std::vector<int32_t>{0}));
  ASSERT_EQ(Keys(record.channels2), (std::vector<int32_t>{0, 1}));
  const ZrChConf& channel = record.channels2.at(0);
  EXPECT_EQ(channel.field23, 7);
  EXPECT_STREQ(channel.field26, "xycdef");
  EXPECT_EQ(Presets(channel), "1,a,2,b,");
  EXPECT_EQ(record.channels2.at(1).field23, 8);
}

TEST(ChannelCursor, ChannelFieldsSetTheSameBitsInEitherMap) {
  Datagram first;
  Datagram second = Datagram().Value(kSwitch, kZrMapSwitchValue);
  int count = 0;
  const ZrFieldInfo* rows = ZrChannelFields(&count);
  for (int i = 0; i < count; ++i) {
    // The switch row is left out so that the one at the head of the second datagram stays the only
    // difference between the two.
    if (rows[i].encoding == ZrEncoding::kMapSwitch) continue;
    first.Filled(rows[i].id, static_cast<size_t>(rows[i].MinLength()), 0);
    second.Filled(rows[i].id, static_cast<size_t>(rows[i].MinLength()), 0);
  }
  const ZrCommRequest inFirst = Decode(first.Checksum());
  const ZrCommRequest inSecond = Decode(second.Checksum());
  // Without this check two empty masks would satisfy the comparison below.
  EXPECT_NE(inFirst.fieldMask, 0u);
  EXPECT_EQ(inFirst.fieldMask, inSecond.fieldMask);
  EXPECT_TRUE(inSecond.channels.empty());
  // The catalogue's closing field may split the rows over several channels, so the sizes are
  // compared with each other and not with a fixed number.
  EXPECT_EQ(inSecond.channels2.size(), inFirst.channels.size());
}

// A preset id is not a slot in the text. The last id arrives first and so comes first, the empty
// piece adds nothing, and the repeated ids[0] appends "4,d," without replacing "2,b,".
TEST(Presets, PiecesAreAppendedInArrivalOrderWhateverTheirIds) {
  const std::vector<unsigned> ids = PresetIds();
  ASSERT_EQ(ids.size(), 4u);
  const ZrCommRequest record = Decode(Datagram()
                                          .Text(ids[3], "1,a,")
                                          .Text(ids[0], "2,b,")
                                          .Text(ids[2], "")
                                          .Text(ids[1], "3,c,")
                                          .Text(ids[0], "4,d,")
                                          .Checksum());
  EXPECT_EQ(Presets(record.channels.at(0)), "1,a,2,b,3,c,4,d,");
}

// The member holds 1024 bytes. After 1000 of them a piece of 30 would need 1030 and is dropped
// whole, not cut to the 24 that fit, while a piece of exactly 24 is taken.
TEST(Presets, PieceThatNoLongerFitsIsIgnoredSilently) {
  const std::vector<unsigned> ids = PresetIds();
  Datagram base;
  for (unsigned id : ids) base.Filled(id, 250, 'p');  // 1000 bytes of preset text

  auto parser = std::make_unique<UDPUnpacket>();
  // Both halves start from a copy of base, so the piece of 30 added here does not reach the exact
  // case.
  Datagram tooLong = base;
  tooLong.Filled(ids[1], 30, 'q').Value(kField23, 3).Checksum();
  zrtest::LogCapture log;
  ASSERT_EQ(parser->UDPUnpacketParse(tooLong.data(), tooLong.size()), kOk);
  EXPECT_TRUE(log.Lines().empty());
  ZrCommRequest record;
  parser->UDPUnpacketGet(record);
  const ZrChConf& kept = record.channels.at(0);
  EXPECT_EQ(Presets(kept), std::string(1000, 'p'));
  EXPECT_EQ(kept.field23, 3);  // the walk went on

  Datagram exact = base;
  // Once the text is full, the one-byte piece is ignored as well, and the empty one is still
  // accepted.
  exact.Filled(ids[1], 24, 'q').Filled(ids[2], 1, 'r').Filled(ids[3], 0).Checksum();
  const ZrCommRequest filled = Decode(exact);
  const ZrChConf& full = filled.channels.at(0);
  // All 1024 bytes are text with no terminator, so the member is read by its size.
  EXPECT_EQ(std::string(full.presets, sizeof full.presets),
            std::string(1000, 'p') + std::string(24, 'q'));
}

// Field 23 arrives as 6, which shows that the channel was sent, but the 0 in field65 does not come
// across. The decoded channel has 1 there, so for type 3 a sender's field65 cannot be read back.
TEST(ChannelDefaults, Type3ChannelsKeepField65At1) {
  ZrCommRequest sent;
  sent.type = 3;
  sent.channels[0].field65 = 0;
  sent.channels[0].field23 = 6;
  // The count is a member of its own, set here to match the one entry in channels.
  sent.channelCount = 1;
  auto packet = std::make_unique<UDPPacket>();
  ASSERT_EQ(packet->UDPPacketCompose(sent), kOk);
  auto parser = std::make_unique<UDPUnpacket>();
  ASSERT_EQ(parser->UDPUnpacketParse(packet->Data(), packet->Length()), kOk);
  ZrCommRequest record;
  parser->UDPUnpacketGet(record);
  ASSERT_EQ(record.channels.size(), 1u);
  EXPECT_EQ(record.channels.at(0).field23, 6);
  EXPECT_EQ(record.channels.at(0).field65, 1);
}

}  // namespace
