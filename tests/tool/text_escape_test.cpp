// Texts that would reorder, hide or garble what a terminal shows: escaped
// in decode's table and in its JSON, and columns sized by the width each
// text takes on a terminal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <ostream>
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
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | code >> 12);
    text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | code >> 18);
    text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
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

// One code point of a Unicode class, and whether the one rule escapes it.
struct CodePointCase {
  const char* what;
  uint32_t code;
  bool escaped;
};

void PrintTo(const CodePointCase& c, std::ostream* out) {
  *out << c.what;
}

// The table's escape of a code point (\u{XXXXX} beyond U+FFFF), and JSON's
// (a surrogate pair).
std::string TableEscape(uint32_t code) {
  char escape[16];
  std::snprintf(escape, sizeof escape, code > 0xFFFF ? "\\u{%05x}" : "\\u%04x", code);
  return escape;
}

std::string JsonEscape(uint32_t code) {
  if (code <= 0xFFFF) return TableEscape(code);
  char escape[16];
  std::snprintf(escape, sizeof escape, "\\u%04x\\u%04x", 0xD800 + ((code - 0x10000) >> 10),
                0xDC00 + ((code - 0x10000) & 0x3FF));
  return escape;
}

// Each class that changes, hides or invents what a terminal or a page shows
// around a text is escaped in decode's table and in its JSON, which reads
// back as the same text and through encode as the same datagram; the
// characters that show as themselves stay as they are.
class UnicodeClass : public testing::TestWithParam<CodePointCase> {};

TEST_P(UnicodeClass, IsEscapedInTheTableAndInJsonOrShownAsItself) {
  const uint32_t code = GetParam().code;
  const std::string raw = Utf8(code);
  const std::string name = "evil" + raw + "gnp.exe";
  const std::string hex = Encoded({"type=6", "field11=hex:" + HexOf(name)});

  const ToolRun table = RunTool({"decode", hex});
  ASSERT_EQ(table.status, 0) << table.err;
  const std::string tableForm = GetParam().escaped ? TableEscape(code) : raw;
  EXPECT_NE(table.out.find("\"evil" + tableForm + "gnp.exe\""), std::string::npos) << table.out;
  if (GetParam().escaped) {
    EXPECT_EQ(table.out.find(raw), std::string::npos) << "the character itself reached the table";
  }

  const ToolRun json = RunTool({"decode", "--json", hex});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::string jsonForm = GetParam().escaped ? JsonEscape(code) : raw;
  EXPECT_NE(json.out.find("\"field11\":\"evil" + jsonForm + "gnp.exe\""), std::string::npos)
      << json.out;
  if (GetParam().escaped) {
    EXPECT_EQ(json.out.find(raw), std::string::npos) << "the character itself reached the JSON";
  }
  EXPECT_EQ(Json::parse(json.out)["field11"], name);
  EXPECT_EQ(RunTool({"encode", "--json", "-"}, json.out).out, hex + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Classes, UnicodeClass,
    testing::Values(
        CodePointCase{"BidiOverride", 0x202E, true}, CodePointCase{"BidiEmbedding", 0x202A, true},
        CodePointCase{"BidiIsolate", 0x2066, true}, CodePointCase{"ArabicLetterMark", 0x061C, true},
        CodePointCase{"ZeroWidthSpace", 0x200B, true},
        CodePointCase{"ZeroWidthJoiner", 0x200D, true},
        CodePointCase{"ByteOrderMark", 0xFEFF, true}, CodePointCase{"WordJoiner", 0x2060, true},
        CodePointCase{"InvisiblePlus", 0x2064, true}, CodePointCase{"SoftHyphen", 0x00AD, true},
        CodePointCase{"MongolianVowelSeparator", 0x180E, true},
        CodePointCase{"InterlinearAnchor", 0xFFF9, true},
        CodePointCase{"InterlinearTerminator", 0xFFFB, true},
        CodePointCase{"HangulFiller", 0x3164, true},
        CodePointCase{"HangulChoseongFiller", 0x115F, true},
        CodePointCase{"VariationSelector", 0xFE0F, true}, CodePointCase{"TagLetter", 0xE0041, true},
        CodePointCase{"CancelTag", 0xE007F, true}, CodePointCase{"LineSeparator", 0x2028, true},
        CodePointCase{"ParagraphSeparator", 0x2029, true}, CodePointCase{"Delete", 0x007F, true},
        CodePointCase{"NextLineControl", 0x0085, true}, CodePointCase{"PrivateUse", 0xE000, true},
        CodePointCase{"PlaneFifteenPrivateUse", 0xF0000, true},
        CodePointCase{"PlaneSixteenPrivateUse", 0x10FFFD, true},
        CodePointCase{"Unassigned", 0x0378, true}, CodePointCase{"Noncharacter", 0xFFFF, true},
        CodePointCase{"CjkIdeograph", 0x540D, false},
        CodePointCase{"CombiningAcute", 0x0301, false},
        CodePointCase{"LatinSmallEAcute", 0x00E9, false},
        CodePointCase{"NoBreakSpace", 0x00A0, false}, CodePointCase{"Emoji", 0x1F600, false}),
    [](const testing::TestParamInfo<CodePointCase>& info) { return std::string(info.param.what); });

// Controls and bytes that are not UTF-8: escaped in the table, and in JSON a
// string still (controls as \u00XX, such bytes as \xHH, a backslash doubled
// only where it would read as an escape), which encode reads back byte for
// byte.
TEST(ControlCharacters, AreEscapedInTheTableAndJsonHoldsAStringThatEncodeReadsBack) {
  struct Case {
    std::string text;
    std::string table;  // the cell between its quotes
    std::string value;  // the JSON string's value
  };
  const Case cases[] = {
      {"a\x1b[2Jb", "a\\u001b[2Jb", "a\x1b[2Jb"},
      {"a\x01z", "a\\u0001z", "a\x01z"},
      {"tab\there", "tab\\u0009here", "tab\there"},
      {"a\xff\xfez", "a\\xff\\xfez", "a\\xff\\xfez"},
      {"\xc3\x28 cut", "\\xc3( cut", "\\xc3( cut"},
      {"C:\\dir\\x41", "C:\\dir\\x41", "C:\\dir\\x41"},
      {"\\xff as text", "\\xff as text", "\\\\xff as text"},
      {"two\\\\", "two\\\\", "two\\\\\\"},
      {"end\\\xff", "end\\\\xff", "end\\\\\\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string hex = Encoded({"type=6", "field11=hex:" + HexOf(c.text)});
    const ToolRun table = RunTool({"decode", hex});
    EXPECT_NE(table.out.find("\"" + c.table + "\""), std::string::npos) << table.out;
    const ToolRun json = RunTool({"decode", "--json", hex});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json record = Json::parse(json.out);
    EXPECT_EQ(record["field11"], c.value) << json.out;
    for (char control : std::string("\x01\x09\x1b"))
      EXPECT_EQ(json.out.find(control), std::string::npos) << "a raw control in " << json.out;
    EXPECT_EQ(RunTool({"encode", "--json", "-"}, json.out).out, hex + "\n");
    // The same text given on the command line is taken as it is.
    EXPECT_EQ(Encoded({"type=6", "field11=" + c.text}), hex);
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
