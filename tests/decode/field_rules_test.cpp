// Every catalogued field on receipt: its length rule, its presence bit, and
// how its data lands in its member. Driven by the public catalogue, so that
// a row added there is tested here too.
#include <gtest/gtest.h>

#include <climits>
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

using zrdecode::AllRows;
using zrdecode::Datagram;
using zrdecode::Decode;

// Rows keep the order of AllRows, request rows first. A row has one encoding, so it appears once
// as long as the list names no encoding twice.
std::vector<const ZrFieldInfo*> RowsEncoded(std::initializer_list<ZrEncoding> encodings) {
  std::vector<const ZrFieldInfo*> rows;
  for (const ZrFieldInfo* row : AllRows()) {
    for (ZrEncoding encoding : encodings) {
      if (row->encoding == encoding) rows.push_back(row);
    }
  }
  return rows;
}

// The member of a row in a decoded record: channel fields land in channel 0.
const unsigned char* MemberOf(const ZrFieldInfo& row, const ZrCommRequest& record) {
  if (row.scope == ZrFieldScope::kRequest) return row.In(record);
  // The lookup must not assume the channel exists: if no channel field was stored, the result is
  // null. The helpers below use it unchecked, so they need a datagram that carried the row's own
  // field.
  const auto found = record.channels.find(0);
  return found == record.channels.end() ? nullptr : row.In(found->second);
}

// Copies four bytes out of the member in host order, which avoids reading an int32_t through a
// byte pointer. It suits only rows whose member is at least four bytes long.
int32_t ValueOf(const ZrFieldInfo& row, const ZrCommRequest& record) {
  int32_t value = 0;
  std::memcpy(&value, MemberOf(row, record), sizeof value);
  return value;
}

// Takes the whole member and does not stop at a terminator, so bytes left behind a shorter text
// show up in the comparisons.
std::string BytesOf(const ZrFieldInfo& row, const ZrCommRequest& record) {
  const unsigned char* member = MemberOf(row, record);
  return std::string(reinterpret_cast<const char*>(member), row.memberSize);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// no two rows may share an id.
std::string RowName(const testing::TestParamInfo<const ZrFieldInfo*>& info) {
  return "field" + std::to_string(info.param->id);
}

// The parameter points into the catalogue's own tables, and nothing is copied.
class LengthRule : public testing::TestWithParam<const ZrFieldInfo*> {};

TEST_P(LengthRule, AcceptsItsLimits) {
  const ZrFieldInfo& row = *GetParam();
  // A row of fixed length has both limits equal and simply runs the same case twice.
  for (int n : {row.MinLength(), row.MaxLength()}) {
    SCOPED_TRACE(n);
    auto parser = std::make_unique<UDPUnpacket>();
    const Datagram datagram = Datagram().Filled(row.id, static_cast<size_t>(n), 0).Checksum();
    EXPECT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kOk);
  }
}

// A wrong length must stop the whole parse with kErrField and log two messages, the field step's
// first and then the parser's.
TEST_P(LengthRule, RefusesTheFirstLengthPastEachLimit) {
  const ZrFieldInfo& row = *GetParam();
  std::vector<int> refused;
  // A row that may be empty has no shorter length to refuse.
  if (row.MinLength() > 0) refused.push_back(row.MinLength() - 1);
  // The length travels in one byte, so nothing longer than kZrMaxFieldData can be framed; a size
  // of 256 would be written as 0. Rows that reach that maximum have no upper refusal to test.
  if (row.MaxLength() < kZrMaxFieldData) refused.push_back(row.MaxLength() + 1);
  for (int n : refused) {
    SCOPED_TRACE(n);
    auto parser = std::make_unique<UDPUnpacket>();
    const Datagram datagram = Datagram().Filled(row.id, static_cast<size_t>(n), 1).Checksum();
    zrtest::LogCapture log;
    EXPECT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kErrField);
    zrdecode::ExpectLogChain(log, {{"FillStructure", "Invalid payload len " + std::to_string(n)},
                                   {"UDPUnpacketParse", "Failed to fill ZrCommRequest, (6)."}});
  }
}

// Rows with a minimum of 0 are sent empty here, so the bit records that the field arrived, not
// that it carried data.
TEST_P(LengthRule, SetsExactlyItsOwnPresenceBitEvenWhenEmpty) {
  const ZrFieldInfo& row = *GetParam();
  const ZrCommRequest record =
      Decode(Datagram().Filled(row.id, static_cast<size_t>(row.MinLength()), 0).Checksum());
  // A negative presenceBit marks a row without a bit. It must be ruled out before the shift, since
  // shifting by a negative count is undefined.
  const uint32_t expected = row.presenceBit >= 0 ? 1u << row.presenceBit : 0u;
  EXPECT_EQ(record.fieldMask, expected);
}

// Each row becomes its own instance of the three tests above, so a failure names the field
// concerned.
INSTANTIATE_TEST_SUITE_P(Catalogue, LengthRule, testing::ValuesIn(AllRows()), RowName);

// These limits are written out and not taken from the row, so a changed limit in the catalogue
// fails here even though the tests above would follow it. Field 32, for instance, refuses both 31
// and 33 bytes, and field 5 ends at 128.
TEST(LengthRuleExamples, LimitsOfSomeRows) {
  struct Case {
    unsigned id;
    int n;
    int32_t result;
  } cases[] = {
      {5, 128, kOk}, {5, 129, kErrField}, {32, 31, kErrField}, {32, 33, kErrField},
      {69, 33, kOk}, {69, 34, kErrField}, {41, 255, kOk},      {6, 0, kErrField},
      {55, 0, kOk},  {55, 5, kErrField},  {23, 3, kErrField},  {26, 129, kErrField},
      {48, 64, kOk}, {48, 65, kErrField}, {24, 255, kOk},      {59, 5, kErrField},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.id) + " of " + std::to_string(c.n));
    auto parser = std::make_unique<UDPUnpacket>();
    const Datagram datagram = Datagram().Filled(c.id, static_cast<size_t>(c.n), 0).Checksum();
    EXPECT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), c.result);
  }
}

// Bit 17 alone does not tell which of the two fields arrived: after field 60 it is set while
// field19 is still 0.
TEST(PresenceBits, Field60SharesTheBitOfField19) {
  const ZrCommRequest with19 = Decode(Datagram().Value(19, 1).Checksum());
  const ZrCommRequest with60 = Decode(Datagram().Value(60, 1).Checksum());
  EXPECT_EQ(with60.fieldMask, 1u << 17);
  EXPECT_EQ(with19.fieldMask, with60.fieldMask);
  EXPECT_EQ(with60.field19, 0);
}

TEST(PresenceBits, NoFieldAbove33ButField60HasABit) {
  for (const ZrFieldInfo* row : AllRows()) {
    SCOPED_TRACE(row->id);
    const ZrCommRequest record =
        Decode(Datagram().Filled(row->id, static_cast<size_t>(row->MinLength()), 0).Checksum());
    if (row->id > 33 && row->id != 60) {
      EXPECT_EQ(record.fieldMask, 0u);
    }
    // Bit 31 stays clear for every row, with or without a bit of its own.
    EXPECT_EQ(record.fieldMask & (1u << 31), 0u);
  }
}

TEST(PresenceBits, BitsAccumulateOverTheFields) {
  Datagram datagram;
  uint32_t expected = 0;
  for (const ZrFieldInfo* row : AllRows()) {
    datagram.Filled(row->id, static_cast<size_t>(row->MinLength()), 0);
    // The bits are combined with OR because fields 19 and 60 contribute the same one; adding them
    // would carry into bit 18.
    if (row->presenceBit >= 0) expected |= 1u << row->presenceBit;
  }
  EXPECT_EQ(Decode(datagram.Checksum()).fieldMask, expected);
  // This pins the catalogue as well as the decoder: a row that took bit 31, or the loss of the
  // last row owning a lower bit, fails here.
  EXPECT_EQ(expected, 0x7FFFFFFFu);  // every bit but 31 belongs to a field
}

// With all four bytes present, both encodings must agree. The results are compared as host
// integers, so 01 02 03 04 has to give 0x01020304 whatever the byte order of the machine.
TEST(Decoding, ValuesAreBigEndianSigned) {
  for (const ZrFieldInfo* row : RowsEncoded({ZrEncoding::kValue, ZrEncoding::kShortValue})) {
    SCOPED_TRACE(row->id);
    EXPECT_EQ(ValueOf(*row, Decode(Datagram().Field(row->id, {0x80, 0, 0, 0}).Checksum())),
              INT32_MIN);
    EXPECT_EQ(ValueOf(*row, Decode(Datagram().Field(row->id, {1, 2, 3, 4}).Checksum())),
              0x01020304);
    EXPECT_EQ(ValueOf(*row, Decode(Datagram().Field(row->id, {0xFF, 0xFF, 0xFF, 0xFF}).Checksum())),
              -1);
  }
}

TEST(Decoding, ShortValuesFillTheMostSignificantBytesAndZeroTheRest) {
  // Missing bytes count as zeros on the right, so a lone 12 is 0x12000000 and not 0x12. The first
  // case has full length and shows that 00 00 01 00 still reads as 256.
  struct Case {
    std::vector<unsigned char> data;
    int32_t value;
  } cases[] = {
      {{0, 0, 1, 0}, 256},
      {{0x12}, 0x12000000},
      {{0x12, 0x34, 0x56}, 0x12345600},
      {{}, 0},
  };
  for (const ZrFieldInfo* row : RowsEncoded({ZrEncoding::kShortValue})) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(row->id) + " of " + std::to_string(c.data.size()));
      EXPECT_EQ(ValueOf(*row, Decode(Datagram().Field(row->id, c.data).Checksum())), c.value);
    }
  }
}

TEST(Decoding, RawMembersKeepTheBytesUnconverted) {
  for (const ZrFieldInfo* row : RowsEncoded({ZrEncoding::kRaw})) {
    SCOPED_TRACE(row->id);
    std::vector<unsigned char> data;
    // The bytes fall from F0 to EF, EE and so on, so neighbours differ and a swap to host order
    // would be seen.
    for (int i = 0; i < row->memberSize; ++i) data.push_back(static_cast<unsigned char>(0xF0 - i));
    const ZrCommRequest record = Decode(Datagram().Field(row->id, data).Checksum());
    EXPECT_EQ(BytesOf(*row, record), std::string(data.begin(), data.end()));
  }
}

// Only the first byte counts, and any non-zero value is stored as 1. On a row of four bytes, 00 ff
// ff ff gives 0 and 07 00 00 00 gives 1, so reading the field as one integer would fail the first
// of these.
TEST(Decoding, FlagsBecomeZeroOrOneFromTheirFirstByte) {
  struct Case {
    unsigned char first;
    unsigned char stored;
  } cases[] = {{0, 0}, {1, 1}, {7, 1}, {0xFF, 1}};
  for (const ZrFieldInfo* row : RowsEncoded({ZrEncoding::kFlag, ZrEncoding::kFlag4})) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(row->id) + " carrying " + std::to_string(c.first));
      // The bytes after the first are the opposite of it, and not read.
      std::vector<unsigned char> data(static_cast<size_t>(row->MinLength()),
                                      c.first != 0 ? 0 : 0xFF);
      // This write needs a flag row's minimum length to be at least 1.
      data[0] = c.first;
      const ZrCommRequest record = Decode(Datagram().Field(row->id, data).Checksum());
      EXPECT_EQ(*MemberOf(*row, record), c.stored);
    }
  }
}

// Where the limit equals the member's size, as for field 5 with 128 bytes, the text fills the
// member and no terminator follows. Larger members must be zero after the data.
TEST(Decoding, TextFilledToItsLimit) {
  for (const ZrFieldInfo* row :
       RowsEncoded({ZrEncoding::kText, ZrEncoding::kTextCleared, ZrEncoding::kBytes})) {
    SCOPED_TRACE(row->id);
    const size_t n = static_cast<size_t>(row->MaxLength());
    const ZrCommRequest record = Decode(Datagram().Filled(row->id, n, 'z').Checksum());
    EXPECT_EQ(BytesOf(*row, record), std::string(n, 'z') + std::string(row->memberSize - n, '\0'));
  }
}

// Plain text is copied over the old bytes without a terminator, so "xy" over "abcdef" leaves
// "xycdef". A kTextCleared member is zeroed first and holds just "xy".
TEST(Decoding, RepeatedTextKeepsTheTailOfTheLongerOneUnlessClearedFirst) {
  for (const ZrFieldInfo* row : RowsEncoded({ZrEncoding::kText, ZrEncoding::kTextCleared})) {
    SCOPED_TRACE(row->id);
    const ZrCommRequest record =
        Decode(Datagram().Text(row->id, "abcdef").Text(row->id, "xy").Checksum());
    const std::string text = row->encoding == ZrEncoding::kTextCleared ? "xy" : "xycdef";
    EXPECT_EQ(BytesOf(*row, record), text + std::string(row->memberSize - text.size(), '\0'));
  }
}

// This holds for kText only. A kTextCleared member is zeroed even when there is nothing to copy,
// so its "abc" is gone.
TEST(Decoding, EmptyTextLeavesTheMemberAsItWas) {
  for (const ZrFieldInfo* row : RowsEncoded({ZrEncoding::kText, ZrEncoding::kTextCleared})) {
    SCOPED_TRACE(row->id);
    const ZrCommRequest record =
        Decode(Datagram().Text(row->id, "abc").Text(row->id, "").Checksum());
    const std::string text = row->encoding == ZrEncoding::kTextCleared ? "" : "abc";
    EXPECT_EQ(BytesOf(*row, record), text + std::string(row->memberSize - text.size(), '\0'));
  }
}

// Field 35 accepts fewer bytes than its member holds; the five go to the front and the rest stays
// zero. It has no presence bit, so the mask does not show that it came.
TEST(Decoding, Field35TakesAPartialFieldAtItsStart) {
  const ZrCommRequest record = Decode(Datagram().Text(35, "12345").Checksum());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.field35), sizeof record.field35),
            "12345" + std::string(sizeof record.field35 - 5, '\0'));
  EXPECT_EQ(record.fieldMask, 0u);
}

// The parser does not check the type against a list. The member is signed, so 0xFFFFFFFF is held
// as -1 and is cast back for the comparison.
TEST(Decoding, TypeIsStoredWhateverItsValue) {
  for (uint32_t type : {0u, 7u, 19u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(static_cast<uint32_t>(Decode(Datagram().Value(1, type).Checksum()).type), type);
  }
}

}  // namespace
