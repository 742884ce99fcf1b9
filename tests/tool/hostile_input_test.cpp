// encode and decode against input meant to trip them: empty texts and
// files, and preset tails that cannot be sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>
#include <cstdint>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tool_runner.h"

namespace zrtest {
namespace {

using Json = nlohmann::ordered_json;

// The datagram in hex that encode makes of the assignments.
std::string Encoded(const std::vector<std::string>& assignments) {
  std::vector<std::string> arguments{"encode"};
  for (const std::string& assignment : assignments) {
    arguments.push_back("--set");
    arguments.push_back(assignment);
  }
  const ToolRun run = RunTool(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out.empty() ? "" : run.out.substr(0, run.out.size() - 1);
}

// An empty text is an empty vector of bytes, whose data() may be null:
// every kind of text member takes it, from --set and from JSON alike.
TEST(EmptyInput, EveryKindOfTextTakesAnEmptyValue) {
  const std::vector<std::vector<std::string>> cases = {
      {"type=6", "field05="},               // a text
      {"type=6", "field11=hex:"},           // a text in hex
      {"type=6", "field35="},               // a text that travels as all its bytes
      {"type=12", "channels.0.field24="},   // a channel's text
      {"type=12", "channels.0.presets="}};  // a preset text
  for (const auto& assignments : cases) {
    std::vector<std::string> arguments{"encode"};
    for (const std::string& assignment : assignments) {
      arguments.push_back("--set");
      arguments.push_back(assignment);
    }
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.status, 0) << assignments.back() << ": " << run.err;
    EXPECT_EQ(run.err, "") << assignments.back();
    const ToolRun decoded = RunTool({"decode", "--json", run.out});
    EXPECT_EQ(decoded.status, 0) << assignments.back() << ": " << decoded.err;
  }
  const ToolRun fromJson =
      RunTool({"encode", "--json", "-"}, R"({"type": 6, "field05": "", "field13": {"hex": ""}})");
  EXPECT_EQ(fromJson.status, 0) << fromJson.err;
}

TEST(EmptyInput, AnEmptyFileIsNoDatagram) {
  char path[] = "/tmp/zrcomm-empty-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const ToolRun run = RunTool({"decode", "--file", path});
  std::remove(path);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("datagram: 0 bytes"), std::string::npos) << run.out;
}

// Presets travel in pairs of comma-closed items; what follows the last
// pair is not sent, and encode says so.
TEST(PresetTail, EncodeWarnsAboutTheTailItDropsAndOnlyThen) {
  struct Case {
    const char* presets;
    const char* tail;  // empty when every item has its pair
  };
  const Case cases[] = {{"x", "x"},  {"a,b,c", "c"},   {"a,b,c,", "c,"}, {"a,b,", ""},
                        {"a,,", ""}, {"a,b,c,d,", ""}, {"a,b,,", ","},   {",", ","}};
  for (const Case& c : cases) {
    const ToolRun run = RunTool(
        {"encode", "--set", "type=12", "--set", std::string("channels.0.presets=") + c.presets});
    ASSERT_EQ(run.status, 0) << c.presets << ": " << run.err;
    if (*c.tail == '\0') {
      EXPECT_EQ(run.err, "") << c.presets;
      // Nothing was dropped: the round trip gives back the same bytes.
      const ToolRun decoded = RunTool({"decode", "--json", run.out});
      ASSERT_EQ(decoded.status, 0) << decoded.err;
      EXPECT_EQ(Json::parse(decoded.out)["channels"][0]["presets"], c.presets);
      EXPECT_EQ(RunTool({"encode", "--json", "-"}, decoded.out).out, run.out) << c.presets;
    } else {
      EXPECT_EQ(run.err, "zrcomm encode: warning: channels[0].presets: " + Json(c.tail).dump() +
                             " is not sent: presets travel in pairs of comma-closed items, and "
                             "this last one has no pair\n")
          << c.presets;
    }
  }
}

// A tail that is not UTF-8 gets the tool's own warning, escaped as the
// table escapes texts, by --set, by --json and through decode --json |
// encode --json.
TEST(PresetTail, ATailThatIsNotUtf8GetsTheToolsOwnWarning) {
  const std::string warning =
      "zrcomm encode: warning: channels[0].presets: \"\\x80\\xff\" is not sent: presets travel in "
      "pairs of comma-closed items, and this last one has no pair\n";
  const ToolRun set =
      RunTool({"encode", "--set", "type=12", "--set", "channels.0.presets=a,b,\x80\xff"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.err, warning);
  const ToolRun json =
      RunTool({"encode", "--json", "-"},
              R"({"type": 12, "channels": [{"key": 0, "presets": "a,b,\\x80\\xff"}]})");
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.err, warning);
  EXPECT_EQ(json.out, set.out);
  // A datagram like the one a fuzzer found, whose preset text is all tail
  // and not UTF-8: 06 19 04 80.
  const ToolRun decoded = RunTool(
      {"decode", "--json", "--file", ZRCOMM_FUZZ_REGRESSIONS "/tool-json-preset-tail-not-utf8"});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  const ToolRun again = RunTool({"encode", "--json", "-"}, decoded.out);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err.find("json.exception"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("\"\\u0006\\u0019\\u0004\\x80\" is not sent"), std::string::npos)
      << again.err;
}

// Where the round trip cannot hold, as the README says: an empty preset
// text sends no preset field, while a text that packs to nothing sends the
// four preset fields empty, which decode as an empty text.
TEST(PresetTail, ATextThatPacksToNothingSendsFourEmptyFieldsThatDecodeAsNone) {
  const std::string packsToNothing = Encoded({"type=12", "channels.0.presets=x"});
  const std::string empty = Encoded({"type=12", "channels.0.presets="});
  EXPECT_EQ(packsToNothing.size(), 570u);
  EXPECT_EQ(empty.size(), 554u);

  const ToolRun decoded = RunTool({"decode", "--json", packsToNothing});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(Json::parse(decoded.out)["channels"][0]["presets"], "");
  const ToolRun again = RunTool({"encode", "--json", "-"}, decoded.out);
  EXPECT_EQ(again.out, empty + "\n");
}

}  // namespace
}  // namespace zrtest
