// The public layout table against the datagrams that compose builds and the
// presence checks that the parser applies: a program that reads the table
// must see exactly what the codec does.
#include <gtest/gtest.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/layouts.h>
#include <zrcomm/udppacket.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "datagram_fields.h"

using codectest::Bytes;
using codectest::Datagram;
using codectest::DatagramFields;
using codectest::Ids;

namespace {

// Widens the ids to unsigned, the element type that Ids returns, so that the lists compare
// directly.
std::vector<unsigned> IdsOf(const uint8_t* ids, int count) {
  return std::vector<unsigned>(ids, ids + count);
}

// What an empty record of the layout's type composes to, with two channels
// in each map: the header without field 81 (its text is empty), the body,
// the blocks without the preset fields (empty presets send none), the
// checksum.
std::vector<unsigned> ExpectedIds(const ZrLayout& layout) {
  int headerCount = 0;
  const uint8_t* header = ZrHeaderFields(&headerCount);
  std::vector<unsigned> ids;
  for (unsigned id : IdsOf(header, headerCount)) {
    if (!ZrFindField(id)->omitWhenEmpty) ids.push_back(id);
  }
  for (unsigned id : IdsOf(layout.body, layout.bodyCount)) ids.push_back(id);
  // Two rounds match the request in the test below, which has keys 0 and 1 in each map and a
  // channelCount of 2. Changing one side means changing the other.
  const auto blocks = [&] {
    for (int channel = 0; channel < 2; ++channel) {
      for (unsigned id : IdsOf(layout.channelBlock, layout.channelBlockCount)) {
        if (ZrFindField(id)->encoding != ZrEncoding::kPresetPiece) ids.push_back(id);
      }
    }
  };
  if (layout.channelBlock != nullptr) blocks();
  // The switch field is expected for each layout that has a second map and goes before its blocks.
  if (layout.secondMap) {
    ids.push_back(kZrMapSwitchFieldId);
    blocks();
  }
  ids.push_back(kZrChecksumFieldId);
  return ids;
}

TEST(Layouts, EveryTypeComposesExactlyItsRow) {
  int count = 0;
  const ZrLayout* layouts = ZrLayouts(&count);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    const ZrLayout& layout = layouts[i];
    SCOPED_TRACE("type " + std::to_string(layout.type) + ", " + layout.name);
    // Compares addresses: the lookup has to return the row of the table itself, not an equal copy.
    EXPECT_EQ(ZrFindLayout(layout.type), &layout);
    if (i > 0) {
      // Strictly ascending types also rule out two rows for the same type.
      EXPECT_LT(layouts[i - 1].type, layout.type);
    }
    if (layout.channelBlock != nullptr) {
      // Field 25 ends the blocks in the body tests; here the table has to name the closing field
      // last in each block it lists.
      EXPECT_EQ(layout.channelBlock[layout.channelBlockCount - 1], kZrChannelCloseFieldId);
    }
    ZrCommRequest request;
    request.type = layout.type;
    request.channelCount = 2;
    // The bare index expressions insert default channels under keys 0 and 1, whose empty texts
    // give the expected list its shape.
    for (auto* map : {&request.channels, &request.channels2}) {
      (*map)[0];
      (*map)[1];
    }
    auto packet = std::make_unique<UDPPacket>();
    ASSERT_EQ(packet->UDPPacketCompose(request), kOk);
    EXPECT_EQ(Ids(DatagramFields(Datagram(*packet))), ExpectedIds(layout));
  }
}

TEST(Layouts, TypesWithoutARowAreRefusedByTheCompose) {
  std::set<int32_t> listed;
  int count = 0;
  const ZrLayout* layouts = ZrLayouts(&count);
  for (int i = 0; i < count; ++i) listed.insert(layouts[i].type);
  // Three answers have to agree for each value: the table does not list it, the lookup finds
  // nothing, and the compose refuses it.
  for (int32_t type : {-1, 0, 7, 13, 19, 255, 65536}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(listed.count(type), 0u);
    EXPECT_EQ(ZrFindLayout(type), nullptr);
    ZrCommRequest request;
    request.type = type;
    auto packet = std::make_unique<UDPPacket>();
    EXPECT_EQ(packet->UDPPacketCompose(request), kErrType);
  }
}

// A datagram without checksum field that carries the type and one field of
// every presence bit in `bits` (with a length its row accepts).
Bytes WithPresenceBits(int32_t type, uint32_t bits) {
  auto packet = std::make_unique<UDPPacket>();
  packet->AppendBytes(kZrMagic, kZrMagicSize);
  // The type goes in with its real value here, which is why the loop below passes over id 1: a
  // zero-filled copy would follow it otherwise.
  packet->AppendValField(1, static_cast<unsigned>(type));
  const unsigned char zeros[255] = {};
  for (const auto& rows : {ZrRequestFields, ZrChannelFields}) {
    int count = 0;
    const ZrFieldInfo* row = rows(&count);
    for (int i = 0; i < count; ++i, ++row) {
      // A negative presenceBit marks a row without a bit. It is tested before the shift, because
      // shifting by a negative count is undefined.
      if (row->id == 1 || row->presenceBit < 0 || (bits & (1u << row->presenceBit)) == 0) continue;
      packet->AppendDataField(row->id, zeros, row->MinLength());
    }
  }
  return Bytes(packet->Data(), packet->Data() + packet->Length());
}

// A new parser for each datagram, so that presence recorded from one cannot satisfy the check of
// the next.
int32_t Parse(const Bytes& datagram) {
  auto parser = std::make_unique<UDPUnpacket>();
  return parser->UDPUnpacketParse(datagram.data(), static_cast<int>(datagram.size()));
}

TEST(Layouts, PresenceChecksRequireExactlyTheMaskOfTheRow) {
  int count = 0;
  const ZrLayout* layouts = ZrLayouts(&count);
  for (int i = 0; i < count; ++i) {
    const ZrLayout& layout = layouts[i];
    SCOPED_TRACE("type " + std::to_string(layout.type));
    if (!layout.presenceChecked) {
      // All of bits 0 to 30 are offered and the parse still fails with kErrState, so the refusal
      // does not come from a missing field, which would give kErrField.
      EXPECT_EQ(Parse(WithPresenceBits(layout.type, 0x7FFFFFFF)), kErrState);
      continue;
    }
    // The two halves pin the mask from both sides: the required fields alone are enough, and
    // leaving out one of them is not. With a mask of 0xB, for instance, 0xB has to parse, while
    // 0x9 (without bit 1) and 0x3 (without bit 3) have to fail.
    EXPECT_EQ(Parse(WithPresenceBits(layout.type, layout.requiredBits)), kOk);
    // Bit 0 is the type's own, present whenever the type is.
    for (int bit = 1; bit < 31; ++bit) {
      // Bits that the layout does not require are skipped, since clearing them would leave the
      // mask unchanged and the parse would succeed.
      if ((layout.requiredBits & (1u << bit)) == 0) continue;
      SCOPED_TRACE("without bit " + std::to_string(bit));
      EXPECT_EQ(Parse(WithPresenceBits(layout.type, layout.requiredBits & ~(1u << bit))),
                kErrField);
    }
  }
}

TEST(ResultTexts, EveryCodeHasANameAndAMeaningOnEachSide) {
  const std::vector<std::pair<int32_t, std::string>> codes = {{kOk, "kOk"},
                                                              {kErrParam, "kErrParam"},
                                                              {kErrPacketSize, "kErrPacketSize"},
                                                              {kErrType, "kErrType"},
                                                              {kErrState, "kErrState"},
                                                              {kErrField, "kErrField"},
                                                              {kErrNotParsed, "kErrNotParsed"},
                                                              {kErrChecksum, "kErrChecksum"}};
  std::set<std::string> parseTexts;
  for (const auto& [code, name] : codes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ZrResultName(code), name);
    EXPECT_STRNE(ZrComposeResultText(code), "");
    EXPECT_STRNE(ZrParseResultText(code), "unknown result");
    parseTexts.insert(ZrParseResultText(code));
  }
  // Eight codes may share one text between two of them, so at least seven different texts are
  // needed. Any further overlap would make results indistinguishable to a reader.
  EXPECT_GE(parseTexts.size(), codes.size() - 1);  // kErrNotParsed reads alike on both sides
  // Zero counts as unknown, so kOk is not 0: a result has to be compared with kOk and not tested
  // against zero.
  for (int32_t unknown : {0, 9, -1}) {
    EXPECT_STREQ(ZrResultName(unknown), "unknown result");
    EXPECT_STREQ(ZrParseResultText(unknown), "unknown result");
  }
}

}  // namespace
