// Acceptance of a walked datagram: by its checksum when it carries one,
// otherwise by the fields that its request type requires.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "harness/datagram.h"
#include "harness/log_chain.h"
#include "support/log_capture.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"

namespace {

using zrdecode::Datagram;
using zrdecode::ExpectLogChain;

constexpr unsigned kTypeId = 1;

// A datagram of the given type carrying the given fields, each with data of
// the shortest length its rule accepts.
Datagram WithFields(int32_t type, const std::set<unsigned>& ids) {
  // The type goes first whether or not ids names it, so field 1 cannot be left out by dropping it
  // from the set.
  Datagram datagram = Datagram().Value(kTypeId, static_cast<uint32_t>(type));
  for (unsigned id : ids) {
    if (id == kTypeId) continue;
    // Ids must have a catalogue row: the lookup result is dereferenced at once.
    datagram.Filled(id, static_cast<size_t>(ZrFindField(id)->MinLength()), 0);
  }
  return datagram;
}

// The text has to match the logged line character for character, with the type in signed decimal.
std::string ValidationFailure(int32_t type, int32_t code) {
  return "Failed to check packet validation, (type=" + std::to_string(type) + ")(" +
         std::to_string(code) + ").";
}

struct PresenceCase {
  std::vector<int32_t> types;
  std::set<unsigned> required;
};

// Both ends are included, and more is a copy, so calls nest without changing kCommon. Range(23,
// 26, Range(16, 21, kCommon)) gives 1, 3, 4, 5, 16 to 21 and 23 to 26, fourteen ids.
std::set<unsigned> Range(unsigned first, unsigned last, std::set<unsigned> more = {}) {
  for (unsigned id = first; id <= last; ++id) more.insert(id);
  return more;
}

const std::set<unsigned> kCommon = {1, 3, 4, 5};

// Type 14 does not build on kCommon: it needs neither field 3 nor field 4.
std::vector<PresenceCase> PresenceCases() {
  return {
      {{1}, Range(6, 13, kCommon)},
      {{2, 4, 5, 8, 10, 11}, kCommon},
      {{3}, Range(23, 26, Range(16, 21, kCommon))},
      {{6}, Range(6, 15, kCommon)},
      {{9}, Range(29, 29, kCommon)},
      {{14}, {1, 5, 6, 7, 8, 9}},
  };
}

TEST(PresenceRule, EachTypeAcceptsItsRequiredFieldsAndRefusesWithoutAnyOne) {
  for (const PresenceCase& c : PresenceCases()) {
    for (int32_t type : c.types) {
      SCOPED_TRACE("type " + std::to_string(type));
      auto parser = std::make_unique<UDPUnpacket>();
      const Datagram complete = WithFields(type, c.required);
      // The same parser goes on to the incomplete datagrams, so a presence bit left over from this
      // one would hide a missing field and fail the test.
      EXPECT_EQ(parser->UDPUnpacketParse(complete.data(), complete.size()), kOk);
      for (unsigned missing : c.required) {
        // WithFields writes the type anyway, so erasing it would give the complete datagram again.
        if (missing == kTypeId) continue;
        SCOPED_TRACE("without field " + std::to_string(missing));
        std::set<unsigned> fields = c.required;
        fields.erase(missing);
        const Datagram datagram = WithFields(type, fields);
        zrtest::LogCapture log;
        EXPECT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kErrField);
        ExpectLogChain(log, {{"UDPUnpacketParse", ValidationFailure(type, kErrField)}});
      }
    }
  }
}

TEST(PresenceRule, Type3TakesField60InsteadOfField19) {
  std::set<unsigned> fields = Range(23, 26, Range(16, 21, kCommon));
  fields.erase(19);
  fields.insert(60);
  auto parser = std::make_unique<UDPUnpacket>();
  const Datagram datagram = WithFields(3, fields);
  EXPECT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kOk);
}

TEST(PresenceRule, TypesWithoutACheckAreRefusedWhateverTheyCarry) {
  // Holds the ids of both field tables, so a refusal cannot come from a missing field; kErrState
  // sets it apart from kErrField.
  std::set<unsigned> everything;
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  for (int i = 0; i < count; ++i) everything.insert(rows[i].id);
  rows = ZrChannelFields(&count);
  for (int i = 0; i < count; ++i) everything.insert(rows[i].id);
  for (int32_t type : {0, 7, 12, 13, 15, 16, 17, 18, 19, -1, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(type);
    auto parser = std::make_unique<UDPUnpacket>();
    const Datagram datagram = WithFields(type, everything);
    zrtest::LogCapture log;
    EXPECT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kErrState);
    ExpectLogChain(log, {{"UDPUnpacketParse", ValidationFailure(type, kErrState)}});
  }
}

TEST(ChecksumRule, ReplacesThePresenceCheck) {
  auto parser = std::make_unique<UDPUnpacket>();
  for (int32_t type : {1, 3, 6, 12, 18, 0, -1}) {
    SCOPED_TRACE(type);
    // Types 1, 3 and 6 lack required fields here, and 12, 18, 0 and -1 have no presence check, so
    // the checksum alone decides.
    const Datagram bare = WithFields(type, {1});
    // Copied first because Checksum() changes the datagram it is called on.
    Datagram checked = bare;
    checked.Checksum();
    EXPECT_EQ(parser->UDPUnpacketParse(checked.data(), checked.size()), kOk);
    EXPECT_NE(parser->UDPUnpacketParse(bare.data(), bare.size()), kOk);
  }
}

TEST(ChecksumRule, MismatchIsRefusedEvenWithEveryRequiredField) {
  auto parser = std::make_unique<UDPUnpacket>();
  // Field 1 carrying 2 is 01 04 00 00 00 02, whose XOR is 7.
  const Datagram small = WithFields(2, {1}).Checksum(200);
  zrtest::LogCapture log;
  EXPECT_EQ(parser->UDPUnpacketParse(small.data(), small.size()), kErrChecksum);
  // The inner check logs first, with the carried value and then the computed one.
  ExpectLogChain(log, {{"ChkPacketValidation", "Invalid checksum: 200 7"},
                       {"UDPUnpacketParse", ValidationFailure(2, kErrChecksum)}});

  // The checksum is the last byte. Flipping one bit of it makes it wrong for sure, in a type 2
  // datagram that would pass on its fields if it had no checksum.
  const unsigned char right = WithFields(2, kCommon).Checksum().bytes().back();
  const Datagram complete = WithFields(2, kCommon).Checksum(right ^ 0x80);
  EXPECT_EQ(parser->UDPUnpacketParse(complete.data(), complete.size()), kErrChecksum);
}

TEST(FieldChecks, EachRequiresItsBitsAndIgnoresTheOthers) {
  using Check = int32_t (UDPUnpacket::*)(unsigned int) const;
  struct Case {
    const char* name;
    Check check;
    uint32_t required;
  } cases[] = {
      {"ChkCommField", &UDPUnpacket::ChkCommField, 0xF},
      {"ChkNetsetField", &UDPUnpacket::ChkNetsetField, 0xFFF},
      {"ChkConfigField", &UDPUnpacket::ChkConfigField, 0xFFC00F},
      {"ChkInfoField", &UDPUnpacket::ChkInfoField, 0x3FFF},
      {"ChkPTZField", &UDPUnpacket::ChkPTZField, 0x300000F},
      {"ChkBtnModeField", &UDPUnpacket::ChkBtnModeField, 0x400000F},
      {"ChkNetworkField", &UDPUnpacket::ChkNetworkField, 0xF8},
      {"ChkDivorceField", &UDPUnpacket::ChkDivorceField, 0xF},
      {"ChkDisableField", &UDPUnpacket::ChkDisableField, 0xF},
  };
  const auto parser = std::make_unique<UDPUnpacket>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // unique_ptr has no ->* operator, so the parser is dereferenced before the member pointer is
    // applied.
    EXPECT_EQ(((*parser).*c.check)(c.required), kOk);
    EXPECT_EQ(((*parser).*c.check)(0xFFFFFFFFu), kOk);
    EXPECT_EQ(((*parser).*c.check)(0), kErrField);
    // Clears one required bit at a time with the other 31 set. For 0xF8 that is bits 3 to 7, five
    // calls that must fail.
    for (int bit = 0; bit < 32; ++bit) {
      const uint32_t one = 1u << bit;
      if ((c.required & one) == 0) continue;
      SCOPED_TRACE(bit);
      EXPECT_EQ(((*parser).*c.check)(0xFFFFFFFFu & ~one), kErrField);
    }
  }
}

// What the encoder sends for each type against what the receiver requires
// when the checksum field is missing.
TEST(PresenceRule, ComposedDatagramsWithoutTheirChecksum) {
  struct Case {
    int32_t type;
    bool channel;
    int32_t result;
  } cases[] = {
      {1, false, kOk},        {2, false, kOk},       {3, true, kOk},         {3, false, kErrField},
      {4, false, kOk},        {5, false, kOk},       {6, false, kOk},        {8, false, kOk},
      {9, false, kOk},        {10, false, kOk},      {11, false, kOk},       {12, true, kErrState},
      {14, false, kOk},       {15, true, kErrState}, {16, false, kErrState}, {17, false, kErrState},
      {18, false, kErrState},
  };
  auto packet = std::make_unique<UDPPacket>();
  auto parser = std::make_unique<UDPUnpacket>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ZrCommRequest request;
    request.type = c.type;
    // A channel needs both its entry and the count: an entry whose key is not below channelCount
    // is not sent. Type 3 without a channel is refused once its checksum is gone.
    if (c.channel) {
      request.channels[0].field23 = 1;
      request.channelCount = 1;
    }
    ASSERT_EQ(packet->UDPPacketCompose(request), kOk);
    // Id, length and one data byte. The field comes last, so shortening the length by 3 leaves the
    // rest of the datagram intact.
    constexpr int kChecksumFieldSize = 3;
    EXPECT_EQ(parser->UDPUnpacketParse(packet->Data(), packet->Length()), kOk);
    EXPECT_EQ(parser->UDPUnpacketParse(packet->Data(), packet->Length() - kChecksumFieldSize),
              c.result);
  }
}

}  // namespace
