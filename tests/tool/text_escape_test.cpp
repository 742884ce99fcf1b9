// Texts that would reorder, hide or garble what a terminal shows: escaped
// in decode's table and in its JSON, and columns sized by the width each
// text takes on a terminal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tool_runner.h"

namespace zrtest {
namespace {

using Json = nlohmann::ordered_json;

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
  }
  return hex;
}

std::string Utf8(uint32_t code) {
  std::string text;
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | code >> 6);
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | code >> 12);
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
  return text;
}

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

// The format characters that reorder or hide text: escaped as \uXXXX in
// the table and in JSON, which reads back as the same text.
class InvisibleCharacter : public testing::TestWithParam<uint32_t> {};

TEST_P(InvisibleCharacter, IsEscapedInTheTableAndInJson) {
  const std::string raw = Utf8(GetParam());
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(GetParam()));
  const std::string name = "evil" + raw + "gnp.exe";
  const std::string hex = Encoded({"type=6", "field11=hex:" + HexOf(name)});

  const ToolRun table = RunTool({"decode", hex});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find(std::string("\"evil") + escape + "gnp.exe\""), std::string::npos)
      << table.out;
  EXPECT_EQ(table.out.find(raw), std::string::npos) << "the character itself reached the table";

  const ToolRun json = RunTool({"decode", "--json", hex});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find(std::string("\"field11\":\"evil") + escape + "gnp.exe\""),
            std::string::npos)
      << json.out;
  EXPECT_EQ(json.out.find(raw), std::string::npos) << "the character itself reached the JSON";
  EXPECT_EQ(Json::parse(json.out)["field11"], name);
  EXPECT_EQ(RunTool({"encode", "--json", "-"}, json.out).out, hex + "\n");
}

INSTANTIATE_TEST_SUITE_P(FormatCharacters, InvisibleCharacter,
                         testing::Values(0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067,
                                         0x2068, 0x2069, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F,
                                         0x2028, 0x2029, 0x061C),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "U%04X",
                                         static_cast<unsigned>(info.param));
                           return std::string(name);
                         });

// Controls and bytes that are not UTF-8 stay hex, wherever they are shown.
TEST(ControlCharacters, StayHexInTheTableAndInJson) {
  const std::string cases[] = {"a\x1b[2Jb", "a\x01z", "a" + Utf8(0x85) + "z", "a\xff\xfez"};
  for (const std::string& text : cases) {
    const std::string hex = Encoded({"type=6", "field11=hex:" + HexOf(text)});
    const ToolRun table = RunTool({"decode", hex});
    EXPECT_NE(table.out.find("hex " + HexOf(text)), std::string::npos) << table.out;
    EXPECT_EQ(table.out.find(text), std::string::npos);
    const ToolRun json = RunTool({"decode", "--json", hex});
    EXPECT_EQ(Json::parse(json.out)["field11"], Json({{"hex", HexOf(text)}})) << json.out;
    EXPECT_EQ(json.out.find(text), std::string::npos);
  }
}

// Columns on a terminal, for the characters used here: CJK takes two,
// a combining mark none, any other one.
size_t TerminalWidth(const std::string& text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) code = code << 6 | (text[i + k] & 0x3F);
    width += code >= 0x3000 && code <= 0x9FFF ? 2 : code >= 0x300 && code <= 0x36F ? 0 : 1;
    i += n;
  }
  return width;
}

// The table's columns line up on a terminal whatever the texts' widths:
// every row's last column (the length rule, ASCII without two spaces in a
// row) starts at the same column.
TEST(TableWidths, ColumnsLineUpByTheWidthOnATerminal) {
  const std::string hex = Encoded({"type=6", "field11=\xe5\x90\x8d\xe5\x89\x8d\xe5\xad\x97",
                                   "field13=e\xcc\x81t\xc3\xa9", "field31=ab",
                                   "field05=hex:" + HexOf("a" + Utf8(0x202E) + "b")});
  const ToolRun table = RunTool({"decode", hex});
  ASSERT_EQ(table.status, 0) << table.err;
  std::vector<std::string> lines = LinesOf(table.out);
  ASSERT_GT(lines.size(), 3u);
  size_t expected = 0;
  int rows = 0;
  for (const std::string& line : lines) {
    if (line.rfind("datagram:", 0) == 0 || line.rfind("checksum:", 0) == 0 ||
        line.rfind("result:", 0) == 0) {
      continue;
    }
    const size_t gap = line.rfind("  ");
    ASSERT_NE(gap, std::string::npos) << line;
    const size_t column = TerminalWidth(line.substr(0, gap + 2));
    if (rows++ == 0) expected = column;
    EXPECT_EQ(column, expected) << line;
  }
  EXPECT_GT(rows, 20);
  EXPECT_NE(table.out.find("\"\xe5\x90\x8d\xe5\x89\x8d\xe5\xad\x97\""), std::string::npos);
}

}  // namespace
}  // namespace zrtest
