// decode and encode against datagrams that the library composes.
#include <gtest/gtest.h>

#include <zrcomm/catalogue.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

#include "filled_request.h"
#include "tool_runner.h"

namespace zrtest {
namespace {

using Json = nlohmann::ordered_json;

class EveryType : public testing::TestWithParam<int32_t> {};

// decode --json, fed to encode, gives back the composed bytes, for every
// type, with every member filled and channels in both maps.
TEST_P(EveryType, DecodeJsonThenEncodeGivesTheSameBytes) {
  const std::vector<unsigned char> datagram = Compose(FilledRequest(GetParam()));
  ASSERT_FALSE(datagram.empty());

  const ToolRun decoded = RunTool({"decode", "--json", Hex(datagram)});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(Json::parse(decoded.out)["type"], GetParam());

  const ToolRun encoded = RunTool({"encode", "--json", "-"}, decoded.out);
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  EXPECT_EQ(encoded.out, Hex(datagram) + "\n");
}

// --hex: the same round trip with every raw member in hex, as the JSON
// of earlier versions wrote it, which encode still reads.
TEST_P(EveryType, RawHexJsonThenEncodeGivesTheSameBytes) {
  const std::vector<unsigned char> datagram = Compose(FilledRequest(GetParam()));
  const ToolRun decoded = RunTool({"decode", "--json", "--hex", Hex(datagram)});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  const Json record = Json::parse(decoded.out);
  if (record.contains("field14")) {
    EXPECT_EQ(record["field14"].get<std::string>().find(':'), std::string::npos) << decoded.out;
  }
  const ToolRun encoded = RunTool({"encode", "--json", "-"}, decoded.out);
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  EXPECT_EQ(encoded.out, Hex(datagram) + "\n");
}

// The sender's address is a text inside 32 raw bytes: shown as the text,
// and taken back as one, or as the 64 hex digits of all its bytes.
TEST(DecodeJson, ShowsTheSendersAddressAsText) {
  const ToolRun encoded = RunTool({"encode", "--set", "type=2", "--set", "srcAddr=198.18.0.1"});
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  const ToolRun decoded = RunTool({"decode", "--json"}, encoded.out);
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(Json::parse(decoded.out)["srcAddr"], "198.18.0.1") << decoded.out;
  std::string hex = Hex(reinterpret_cast<const unsigned char*>("198.18.0.1"), 10);
  hex.resize(64, '0');
  const ToolRun fromHex = RunTool({"encode", "--set", "type=2", "--set", "srcAddr=" + hex});
  EXPECT_EQ(fromHex.out, encoded.out);
}

// The table names every member that the datagram carries, shows the
// checksum that it ends with, and accepts it.
TEST_P(EveryType, DecodeTableShowsEveryMemberAndTheChecksum) {
  const std::vector<unsigned char> datagram = Compose(FilledRequest(GetParam()));
  const ToolRun table = RunTool({"decode", Hex(datagram)});
  ASSERT_EQ(table.status, 0) << table.err;

  const Json record = Json::parse(RunTool({"decode", "--json", Hex(datagram)}).out);
  for (const auto& [member, value] : record.items()) {
    if (member == "channels" || member == "channels2") continue;
    EXPECT_NE(table.out.find("  " + member + " "), std::string::npos) << member;
  }
  const std::string checksum = "0x" + Hex(&datagram.back(), 1);
  EXPECT_NE(table.out.find("checksum: received " + checksum + ", computed " + checksum),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("result: kOk (1)"), std::string::npos) << table.out;
}

INSTANTIATE_TEST_SUITE_P(Composable, EveryType, testing::ValuesIn(ComposableTypes()),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return "Type" + std::to_string(info.param);
                         });

// What each kind of member looks like in JSON.
TEST(DecodeJson, WritesEachKindOfMemberByItsEncoding) {
  const ZrCommRequest request = FilledRequest(6);
  const ToolRun decoded = RunTool({"decode", "--json", Hex(Compose(request))});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  const Json record = Json::parse(decoded.out);

  EXPECT_EQ(record["field15"], request.field15);
  EXPECT_LT(record["field15"].get<int>(), 0) << "a negative value keeps its sign";
  std::string identity;
  for (unsigned char byte : request.field14)
    identity += (identity.empty() ? "" : ":") + Hex(&byte, 1);
  EXPECT_EQ(record["field14"], identity) << "an identity reads as colon-separated hex";
  char address[16];
  std::snprintf(address, sizeof address, "%u.%u.%u.%u", request.field07[0], request.field07[1],
                request.field07[2], request.field07[3]);
  EXPECT_EQ(record["field07"], address) << "a network setting reads as a dotted quad";
  EXPECT_EQ(record["field06"], 1);
  EXPECT_EQ(record["field05"], kUtf8Text);
  EXPECT_EQ(record["field13"], "\\xc3( not utf-8")
      << "a text is a string, each byte that is not UTF-8 as \\xHH";
  EXPECT_EQ(record["field35"], Json({{"hex", "510052"}})) << "bytes after a zero byte are kept";
  EXPECT_FALSE(record.contains("field23")) << "type 6 carries no channel";
}

TEST(DecodeJson, ListsChannelsUnderTheirKeys) {
  const ToolRun decoded = RunTool({"decode", "--json", Hex(Compose(FilledRequest(12)))});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  const Json record = Json::parse(decoded.out);
  ASSERT_EQ(record["channels"].size(), 2u);
  EXPECT_EQ(record["channels"][1]["key"], 1);
  EXPECT_EQ(record["channels"][1]["field24"], kSecondChannelText);
  ASSERT_EQ(record["channels2"].size(), 1u);
  EXPECT_EQ(record["channels2"][0]["key"], 0);
  EXPECT_TRUE(record["channels2"][0].contains("presets"));
}

// Standard input holds one datagram a line, as encode prints them; --json
// gives one record a line.
TEST(Decode, ReadsOneDatagramALine) {
  const std::string first = Hex(Compose(FilledRequest(6)));
  const std::string second = Hex(Compose(FilledRequest(1)));
  const ToolRun decoded = RunTool({"decode", "--json"}, first + "\n\n" + second + "\n");
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  const std::vector<std::string> lines = LinesOf(decoded.out);
  ASSERT_EQ(lines.size(), 2u) << decoded.out;
  EXPECT_EQ(Json::parse(lines[0])["type"], 6);
  EXPECT_EQ(Json::parse(lines[1])["type"], 1);
  EXPECT_EQ(RunTool({"encode", "--json", "-"}, lines[1]).out, second + "\n");
}

// --set builds the same request as the library composes from a record.
TEST(Encode, SetAssignmentsComposeLikeTheRecord) {
  ZrCommRequest request;
  request.type = 12;
  std::strcpy(request.field11, "abc");
  request.field55 = -5;
  const unsigned char address[] = {198, 18, 0, 7};
  std::memcpy(request.field07, address, sizeof address);
  const unsigned char identity[] = {0x02, 0x5a, 0, 0, 0, 9};
  std::memcpy(request.field04, identity, sizeof identity);
  std::strcpy(request.field41, "\xff\x01");
  request.channels2[0].field46 = 0x7f;
  std::strcpy(request.channels2[0].presets, "a,b,");
  request.channelCount = 1;

  const ToolRun encoded = RunTool(
      {"encode", "--set", "type=12", "--set", "field11=abc", "--set", "field55=-5", "--set",
       "field07=198.18.0.7", "--set", "field04=02:5a:00:00:00:09", "--set", "field41=hex:ff01",
       "--set", "channels2.0.field46=0x7f", "--set", "channels2[0].presets=a,b,"});
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  EXPECT_EQ(encoded.out, Hex(Compose(request)) + "\n");
}

TEST(Encode, SetAppliesAfterTheJson) {
  const ToolRun encoded = RunTool({"encode", "--json", "-", "--set", "field11=later"},
                                  R"({"type": 1, "field11": "first", "field38": 4294967295})");
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  ZrCommRequest request;
  request.type = 1;
  std::strcpy(request.field11, "later");
  request.field38 = -1;
  EXPECT_EQ(encoded.out, Hex(Compose(request)) + "\n");
}

}  // namespace
}  // namespace zrtest
