// The parser's outer steps: parameters, magic, the walk over the framing,
// the checksum field, and handing the record out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "harness/datagram.h"
#include "harness/log_chain.h"
#include "harness/record_generator.h"
#include "support/log_capture.h"
#include "support/record_members.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"

namespace {

using zrdecode::Datagram;
using zrdecode::ExpectLogChain;
using zrtest::FirstDifference;

constexpr unsigned kTypeId = 1;
constexpr unsigned kField05 = 5;
constexpr unsigned kField66 = 66;

// A record full of values, standing for what a caller held before.
ZrCommRequest CallersRecord() {
  // The engine starts from seed 7 on each call, so every call returns the same record. Two records
  // made here therefore begin equal, and comparing them with each other cannot reveal a member
  // that a copy left untouched.
  std::mt19937 rng(7);
  return zrdecode::RandomRequest(rng, 6);
}

// Uses EXPECT_EQ because the fatal ASSERT_EQ cannot be used in a function that returns a value.
// After a refusal the test is marked as failed but carries on with the record as it stands.
ZrCommRequest Decoded(const UDPUnpacket& parser) {
  ZrCommRequest record;
  EXPECT_EQ(parser.UDPUnpacketGet(record), kOk);
  return record;
}

// Parameter checks must come before the parser resets anything: a call refused with kErrParam
// leaves the previous record available, whereas a datagram refused later, for its checksum for
// instance, takes it away.
TEST(ParserParameters, InvalidDatagramIsRefusedSilentlyAndKeepsTheEarlierResult) {
  auto parser = std::make_unique<UDPUnpacket>();
  const Datagram good = Datagram().Value(kTypeId, 2).Text(kField05, "kept").Checksum();
  ASSERT_EQ(parser->UDPUnpacketParse(good.data(), good.size()), kOk);
  const ZrCommRequest before = Decoded(*parser);

  const std::vector<unsigned char> big(kZrMaxDatagram + 1, 0);
  struct Case {
    const char* name;
    const unsigned char* data;
    int length;
  } cases[] = {
      {"null", nullptr, 100},
      {"seven bytes", good.data(), kZrMagicSize - 1},
      {"32769 bytes", big.data(), kZrMaxDatagram + 1},
      {"negative length", good.data(), -1},
  };
  // All four cases run on the one parser that holds the good result, so each refusal in turn has
  // to preserve it. The log capture is made anew for each case, which keeps the cases apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zrtest::LogCapture log;
    EXPECT_EQ(parser->UDPUnpacketParse(c.data, c.length), kErrParam);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(FirstDifference(before, Decoded(*parser)), "");
  }
}

TEST(ParserParameters, LengthBoundsAreInclusive) {
  auto parser = std::make_unique<UDPUnpacket>();
  // 32768 bytes: a checksum field, then an unrecognised field padding the
  // datagram to its very last byte.
  Datagram full = Datagram().Checksum(0);
  // The magic and the checksum field take 8 + 3 = 11 bytes, and the id and length of the next
  // field 2 more, which leaves 32768 - 13 = 32755 bytes.
  const int padding = kZrMaxDatagram - full.size() - 2;
  // Field 2 claims 255 of the padding bytes. The other 32500 are zeros, which the walk reads as
  // 16250 fields with id 0 and length 0, ending exactly at the last byte. The checksum stays 0
  // because these fields come after it.
  std::vector<unsigned char> tail = {2, 255};
  tail.resize(static_cast<size_t>(padding) + 2, 0);
  full.Bytes(tail);
  ASSERT_EQ(full.size(), kZrMaxDatagram);
  EXPECT_EQ(parser->UDPUnpacketParse(full.data(), full.size()), kOk);
}

TEST(ParserMagic, WrongMagicLogsBothStepsAndIsNotHandedOut) {
  auto parser = std::make_unique<UDPUnpacket>();
  for (int i = 0; i < kZrMagicSize; ++i) {
    SCOPED_TRACE(i);
    Datagram datagram = Datagram().Value(kTypeId, 2).Checksum();
    std::vector<unsigned char> bytes = datagram.bytes();
    // Flips a single bit of one magic byte per pass, so the eight passes together show that every
    // position is compared.
    bytes[static_cast<size_t>(i)] ^= 0x20;
    zrtest::LogCapture log;
    EXPECT_EQ(parser->UDPUnpacketParse(bytes.data(), static_cast<int>(bytes.size())), kErrType);
    ExpectLogChain(log, {{"ChkMagic", "Receive packet which packet magic doesn't match."},
                         {"UDPUnpacketParse", "Failed to check magic of packet."}});
    ZrCommRequest record;
    EXPECT_EQ(parser->UDPUnpacketGet(record), kErrNotParsed);
  }
}

// Calls the steps directly, without UDPUnpacketParse in front of them, to show that they check
// their own parameters. Unlike wrong magic bytes, a null pointer or a length of 7, one short of
// the magic, returns kErrParam without a log line.
TEST(ParserMagic, ChkMagicChecksParametersWithoutLogging) {
  auto parser = std::make_unique<UDPUnpacket>();
  zrtest::LogCapture log;
  EXPECT_EQ(parser->ChkMagic(nullptr, 8), kErrParam);
  EXPECT_EQ(parser->ChkMagic(kZrMagic, 7), kErrParam);
  EXPECT_EQ(parser->ChkMagic(kZrMagic, 8), kOk);
  EXPECT_EQ(parser->FillStructure(nullptr, 8), kErrParam);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(ParserWalk, MagicAloneHasNoFieldsAndNoPresenceCheck) {
  auto parser = std::make_unique<UDPUnpacket>();
  const Datagram magic;
  zrtest::LogCapture log;
  // Eight bytes are long enough to pass the parameter check, and a walk over no fields succeeds,
  // so the refusal comes only from the validation step. The log shows type 0 because no field 1
  // has set it.
  EXPECT_EQ(parser->UDPUnpacketParse(magic.data(), magic.size()), kErrState);
  ExpectLogChain(log, {{"UDPUnpacketParse", "Failed to check packet validation, (type=0)(5)."}});
}

TEST(ParserWalk, UnrecognisedIdsAreSteppedOverUnread) {
  const Datagram plain = Datagram().Value(kTypeId, 2).Text(kField05, "ab").Checksum();
  auto parser = std::make_unique<UDPUnpacket>();
  ASSERT_EQ(parser->UDPUnpacketParse(plain.data(), plain.size()), kOk);
  const ZrCommRequest expected = Decoded(*parser);

  std::set<unsigned> unrecognised;
  for (unsigned id = 0; id < 256; ++id) {
    // The checksum id is excluded by name, since the parser acts on it whether or not the
    // catalogue has a row for it.
    if (ZrFindField(id) != nullptr || id == kZrChecksumFieldId) continue;
    unrecognised.insert(id);
    SCOPED_TRACE(id);
    // Its data looks like a field 5 of its own, which must not be read.
    const Datagram datagram =
        Datagram().Field(id, {kField05, 1, 'z'}).Value(kTypeId, 2).Text(kField05, "ab").Checksum();
    ASSERT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kOk);
    // Had the walk read the inner bytes as a field, or stepped by a wrong length, the fields
    // behind them would be misread and the record would differ from the plain one.
    EXPECT_EQ(FirstDifference(expected, Decoded(*parser)), "");
  }
  // Pins the exact set: 4 single ids and the 174 from 82 to 255, 178 in all. With the checksum id
  // set aside, 77 ids have a catalogue row. Adding or removing a row makes this fail until the
  // list is adjusted.
  std::set<unsigned> withoutRule = {0, 2, 22, 71};
  for (unsigned id = 82; id < 256; ++id) withoutRule.insert(id);
  EXPECT_EQ(unrecognised, withoutRule);
}

TEST(ParserWalk, LaterOccurrenceOverwritesEarlierOne) {
  auto parser = std::make_unique<UDPUnpacket>();
  // Both values are well formed and covered by the checksum, so only the order of the two fields
  // decides the result.
  const Datagram datagram = Datagram().Value(kTypeId, 4).Value(kTypeId, 2).Checksum();
  ASSERT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kOk);
  EXPECT_EQ(Decoded(*parser).type, 2);
}

TEST(ParserWalk, EachParseStartsFromTheResetRecord) {
  auto parser = std::make_unique<UDPUnpacket>();
  // Leaves as much behind as possible: a long text and one channel in each map. The first close
  // field ends a block in channels; after the map switch, the second one ends a block in
  // channels2.
  const Datagram first = Datagram()
                             .Filled(kField66, 200, 'L')
                             .Value(kZrChannelCloseFieldId, 0)
                             .Value(kZrMapSwitchFieldId, kZrMapSwitchValue)
                             .Value(kZrChannelCloseFieldId, 0)
                             .Checksum();
  // Only 10 bytes long, so without a reset 190 of the 200 earlier L bytes would still follow the s
  // bytes.
  const Datagram second = Datagram().Filled(kField66, 10, 's').Checksum();
  const Datagram third = Datagram().Value(kTypeId, 2).Checksum();

  ASSERT_EQ(parser->UDPUnpacketParse(first.data(), first.size()), kOk);
  ZrCommRequest record = Decoded(*parser);
  ASSERT_EQ(record.channels.size(), 1u);
  ASSERT_EQ(record.channels2.size(), 1u);

  ASSERT_EQ(parser->UDPUnpacketParse(second.data(), second.size()), kOk);
  record = Decoded(*parser);
  // The length is passed explicitly so that the string keeps the zero bytes and the whole array is
  // compared, not just the text before the first zero.
  EXPECT_EQ(std::string(record.field66, sizeof record.field66),
            std::string(10, 's') + std::string(sizeof record.field66 - 10, '\0'));
  EXPECT_TRUE(record.channels.empty());
  EXPECT_TRUE(record.channels2.empty());

  ASSERT_EQ(parser->UDPUnpacketParse(third.data(), third.size()), kOk);
  record = Decoded(*parser);
  // The third datagram has no field 66, so an s here would mean that the member is cleared only
  // when its field arrives.
  EXPECT_EQ(record.field66[0], 0);
  EXPECT_TRUE(record.channels.empty());
}

TEST(ParserChecksum, ChecksumAloneCoversNothing) {
  auto parser = std::make_unique<UDPUnpacket>();
  const Datagram zero = Datagram().Checksum(0);
  ASSERT_EQ(parser->UDPUnpacketParse(zero.data(), zero.size()), kOk);
  // With no field before it, the checksum covers no bytes and must be 0. The datagram is accepted
  // even without a type, and yields a default record.
  EXPECT_EQ(FirstDifference(ZrCommRequest{}, Decoded(*parser)), "");

  const Datagram five = Datagram().Checksum(5);
  zrtest::LogCapture log;
  EXPECT_EQ(parser->UDPUnpacketParse(five.data(), five.size()), kErrChecksum);
  // The line gives the carried value first, then the computed one.
  ExpectLogChain(log, {{"ChkPacketValidation", "Invalid checksum: 5 0"},
                       {"UDPUnpacketParse", "Failed to check packet validation, (type=0)(8)."}});
}

TEST(ParserChecksum, ChecksumFieldCarriesExactlyOneByte) {
  for (int n : {0, 2, 255}) {
    SCOPED_TRACE(n);
    auto parser = std::make_unique<UDPUnpacket>();
    // The data is present in full for each length, so it is the length itself that is refused, not
    // a field cut short. The walk reports this with kErrField, before any checksum is compared.
    const Datagram datagram = Datagram().Value(kTypeId, 2).Filled(kZrChecksumFieldId, n, 0);
    zrtest::LogCapture log;
    EXPECT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kErrField);
    ExpectLogChain(log, {{"FillStructure", "Invalid payload len " + std::to_string(n)},
                         {"UDPUnpacketParse", "Failed to fill ZrCommRequest, (6)."}});
  }
}

TEST(ParserChecksum, FieldsAfterTheChecksumAreDecodedButNotCovered) {
  auto parser = std::make_unique<UDPUnpacket>();
  for (const char* text : {"ab", "zz"}) {
    SCOPED_TRACE(text);
    const Datagram datagram = Datagram().Value(kTypeId, 2).Checksum().Text(kField05, text);
    ASSERT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kOk);
    EXPECT_STREQ(Decoded(*parser).field05, text);
    // Field 1 contributes its id 1, length 4 and data 2, 0, 0, 0, which XOR to 7. The result is
    // the same for both texts because field 5 follows the checksum field.
    EXPECT_EQ(parser->ChecksumComputed(), (1 ^ 4 ^ 2));
  }
}

TEST(ParserChecksum, LastChecksumFieldCountsAndCoversTheEarlierOnes) {
  auto parser = std::make_unique<UDPUnpacket>();
  // The first is wrong, the second covers it (22 01 07) and is right.
  const Datagram right = Datagram().Checksum(7).Checksum(0x22 ^ 0x01 ^ 0x07);
  EXPECT_EQ(parser->UDPUnpacketParse(right.data(), right.size()), kOk);
  // The first is right, the second is wrong.
  const Datagram wrong = Datagram().Checksum(0).Checksum(0);
  // The second field covers 22 01 00, so it would have to carry 0x22 ^ 0x01 = 0x23. Its 0 is
  // refused, although the first field would pass on its own.
  EXPECT_EQ(parser->UDPUnpacketParse(wrong.data(), wrong.size()), kErrChecksum);
}

// Departure from reading on: a recognised field that the datagram's end
// cuts short is refused, never read past the end nor treated as absent.
TEST(ParserTruncation, RecognisedFieldCutShortIsRefused) {
  // The cases cut a field at different places: before its length, before its data and within its
  // data. For example, {5, 10, 'a', 'b'} announces ten bytes and has two. They also span several
  // kinds of field, so that no kind escapes the bounds check.
  struct Case {
    const char* name;
    std::vector<unsigned char> tail;  // after the magic and one field 1
    unsigned id;
  } cases[] = {
      {"id as the last byte", {kField05}, kField05},
      {"data past the end", {kField05, 10, 'a', 'b'}, kField05},
      {"value cut short", {kTypeId, 4, 0, 0}, kTypeId},
      {"raw member cut short", {32, 32, 1, 2, 3}, 32},
      {"channel field cut short", {23, 4, 0}, 23},
      {"map switch without length", {kZrMapSwitchFieldId}, kZrMapSwitchFieldId},
      {"checksum without length", {kZrChecksumFieldId}, kZrChecksumFieldId},
      {"checksum without data", {kZrChecksumFieldId, 1}, kZrChecksumFieldId},
  };
  // 8 bytes of magic, then id, length and four data bytes of field 1, give offset 14, where the id
  // of the cut field stands.
  constexpr int kOffset = kZrMagicSize + 6;  // after field 1
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parser = std::make_unique<UDPUnpacket>();
    // No checksum is added at the end: it would supply the missing bytes, and the walk fails
    // before validation anyway.
    const Datagram datagram = Datagram().Value(kTypeId, 2).Bytes(c.tail);
    zrtest::LogCapture log;
    EXPECT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kErrField);
    ExpectLogChain(log, {{"FillStructure", "Field " + std::to_string(c.id) + " at offset " +
                                               std::to_string(kOffset) +
                                               " is cut short by the end of the datagram."},
                         {"UDPUnpacketParse", "Failed to fill ZrCommRequest, (6)."}});
    ZrCommRequest record;
    EXPECT_EQ(parser->UDPUnpacketGet(record), kErrNotParsed);
  }
}

TEST(ParserTruncation, UnrecognisedFieldAtTheEndEndsTheWalk) {
  // Nothing of an unrecognised field is stored, so a length that points past the end, such as 255
  // with one byte present, simply finishes the walk. The last case, which fits exactly, is the
  // boundary between the two.
  struct Case {
    const char* name;
    std::vector<unsigned char> tail;
  } cases[] = {
      {"id as the last byte", {71}},
      {"length past the end", {2, 255, 'a'}},
      {"no data at all", {200, 1}},
      {"ends exactly at the last byte", {22, 2, 'a', 'b'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parser = std::make_unique<UDPUnpacket>();
    // The tail stands after the checksum field and is not covered by it, so the outcome depends on
    // the walk alone.
    const Datagram datagram = Datagram().Value(kTypeId, 2).Checksum().Bytes(c.tail);
    zrtest::LogCapture log;
    EXPECT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kOk);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Decoded(*parser).type, 2);
  }
}

TEST(ParserGet, RefusedBeforeAnySuccessfulParseAndLeavesTheCallersRecord) {
  auto parser = std::make_unique<UDPUnpacket>();
  const ZrCommRequest original = CallersRecord();
  ZrCommRequest record = original;
  zrtest::LogCapture log;
  // The record holds random content beforehand, so the comparison below would notice a refusal
  // that cleared or partly overwrote it.
  EXPECT_EQ(parser->UDPUnpacketGet(record), kErrNotParsed);
  EXPECT_EQ(parser->UDPUnpacketView(), nullptr);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(FirstDifference(original, record), "");

  // The right checksum is 1 ^ 4 ^ 2 = 7. With 0x55 the parse fails only after the fields have been
  // decoded, which shows that a half-finished result is not handed out.
  const Datagram refused = Datagram().Value(kTypeId, 2).Checksum(0x55);
  ASSERT_EQ(parser->UDPUnpacketParse(refused.data(), refused.size()), kErrChecksum);
  EXPECT_EQ(parser->UDPUnpacketGet(record), kErrNotParsed);
  EXPECT_EQ(parser->UDPUnpacketView(), nullptr);
  EXPECT_EQ(FirstDifference(original, record), "");
}

TEST(ParserGet, CopiesTheWholeRecordOnEveryCallUntilTheNextParse) {
  auto parser = std::make_unique<UDPUnpacket>();
  const Datagram datagram = Datagram()
                                .Value(kTypeId, 2)
                                .Text(kField05, "abc")
                                .Value(23, 9)
                                .Value(kZrChannelCloseFieldId, 1)
                                .Checksum();
  ASSERT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kOk);
  // Both start with random members and channels, which the copy has to replace, not merge with.
  ZrCommRequest first = CallersRecord();
  ZrCommRequest second = CallersRecord();
  ASSERT_EQ(parser->UDPUnpacketGet(first), kOk);
  ASSERT_EQ(parser->UDPUnpacketGet(second), kOk);
  EXPECT_EQ(FirstDifference(first, second), "");

  // Nothing of the caller's earlier content survives the copy.
  ZrCommRequest expected;
  // Built by hand from a default record, so every member not set here must come out with its
  // default, including map entries the caller had.
  expected.type = 2;
  std::memcpy(expected.field05, "abc", 3);
  // The decoder numbers channels from 0 in the order their blocks are closed.
  expected.channels[0].field23 = 9;
  expected.channels[0].field25 = 1;
  for (unsigned id : {kTypeId, kField05, 23u, kZrChannelCloseFieldId}) {
    // The row is used without a null check and its bit as a shift count, so an id added to this
    // list needs a catalogue row whose presenceBit is not negative. The checksum field is left
    // out: it sets no bit in fieldMask.
    expected.fieldMask |= 1u << ZrFindField(id)->presenceBit;
  }
  EXPECT_EQ(FirstDifference(expected, first), "");
  // Read in place, the same record.
  ASSERT_NE(parser->UDPUnpacketView(), nullptr);
  EXPECT_EQ(FirstDifference(expected, *parser->UDPUnpacketView()), "");

  // A parse that fails takes the earlier result away.
  const Datagram refused = Datagram().Value(kTypeId, 2).Checksum(0x55);
  // Unlike a kErrParam refusal, this one gets past the parameter check, so the parser has already
  // given up the earlier record.
  ASSERT_EQ(parser->UDPUnpacketParse(refused.data(), refused.size()), kErrChecksum);
  EXPECT_EQ(parser->UDPUnpacketGet(second), kErrNotParsed);
  EXPECT_EQ(parser->UDPUnpacketView(), nullptr);
}

}  // namespace
