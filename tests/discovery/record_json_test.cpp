// The record's JSON as the library writes and reads it: strings written as
// a JSON writer with the escaping rule writes them, and a reader that takes
// back what it writes and names what is wrong with what it refuses.
#include <gtest/gtest.h>
#include <zrcomm/carried_members.h>
#include <zrcomm/json_writer.h>
#include <zrcomm/member_values.h>
#include <zrcomm/record_json.h>
#include <zrcomm/shown_text.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// Each string as nlohmann's writer writes it, with the escaping rule applied
// after: the form that every JSON document of the tool has.
TEST(JsonWriter, WritesStringsAsTheJsonWriterAndTheEscapingRule) {
  using namespace std::string_literals;
  // The s suffix matters for the text with the NUL: built from a plain char pointer, that string
  // would end at "nul ". The spaces between the \x escapes end each one, since a hex escape takes
  // in as many hex digits as follow it.
  const std::string cases[] = {
      "",
      "plain 198.18.1.9",
      "quote \" backslash \\ slash /",
      "controls \b\f\n\r\t \x01 \x1f \x7f"s,
      "nul \0 inside"s,
      "\xc3\xa4\xe2\x82\xac \xf0\x9f\x98\x80",               // shown as themselves
      "\xe2\x80\x8b \xe2\x80\xae \xef\xbb\xbf \xc2\x85",     // escaped by the rule
      "\xf3\xa0\x80\x81 tag, \xf4\x8f\xbf\xbf private use",  // beyond U+FFFF
  };
  for (const std::string& value : cases) {
    std::string written;
    ZrAppendJsonString(&written, value);
    // dump() puts the quotes around the text, so the appended string has to bring its own quotes
    // as well.
    EXPECT_EQ(written, ZrEscapeInvisible(nlohmann::json(value).dump())) << value;
    EXPECT_EQ(nlohmann::json::parse(written).get<std::string>(), value) << written;
  }
  std::string numbers;
  // 4294967295 would come out as -1 if it passed through a signed 32-bit value, and INT64_MIN has
  // no positive counterpart in 64 bits, so a writer cannot simply negate it and put a minus in
  // front.
  for (int64_t n : {int64_t{0}, int64_t{-1}, int64_t{4294967295}, INT64_MIN, INT64_MAX}) {
    ZrAppendJsonNumber(&numbers, n);
    numbers += ' ';
  }
  EXPECT_EQ(numbers, "0 -1 4294967295 -9223372036854775808 9223372036854775807 ");
}

TEST(RecordJson, ReadsBackWhatItWrites) {
  ZrCommRequest record;
  record.type = 18;
  const unsigned char address[] = {198, 18, 1, 9};
  std::memcpy(record.field07, address, sizeof address);
  // A byte that is not UTF-8, and a backslash that would read as its escape.
  std::memcpy(record.field11, "tab\there \xff\\x81", 14);
  // The 14 bytes are the text without its terminator: "tab", a tab, "here", a space, the byte
  // 0xff, a backslash and "x81".
  record.field06 = 1;
  record.channels[3].field23 = -7;
  const ZrCarriedMembers carried = ZrMembersSent(record);
  const std::string text = ZrRecordJson(record, carried);
  EXPECT_NE(text.find(R"("field07":"198.18.1.9")"), std::string::npos) << text;
  // Two layers of escaping show here. The stray byte becomes \xff and JSON doubles its backslash.
  // The real backslash is doubled first by the byte rule and again by JSON, which makes four, so
  // the reader can tell the two apart.
  EXPECT_NE(text.find(R"("field11":"tab\there \\xff\\\\x81")"), std::string::npos) << text;
  // rfind with position 0 can only match at the very start, so this asks whether the text begins
  // with the type.
  EXPECT_EQ(text.rfind(R"({"type":18,)", 0), 0u) << text;

  ZrCommRequest again;
  ZrRecordJsonKeys keys;
  ASSERT_TRUE(ZrReadRecordJson(text, &again, &keys).ok());
  // The second text is written with the same carried set as the first, so equal texts mean that
  // each member written came back, channel 3 with its -7 included.
  EXPECT_EQ(ZrRecordJson(again, carried), text);
  EXPECT_FALSE(keys.channelCountGiven);
  // The reader notes the keys in the order of the text, and type was written first.
  EXPECT_EQ(keys.keys.front(), "type");
}

struct Refusal {
  const char* text;
  const char* reason;
};

// Columns count from 1 and start again on each line. In {"type": 01} the 0 in column 10 is a whole
// number, so the 1 in column 11 is what cannot follow. A path names a channel by its key once that
// is known: channels2[4] is the sole element of its array, with key 4. Without a key it is named
// by its position, as in channels[0].
TEST(RecordJson, NamesWhatIsWrongWithWhatItRefuses) {
  const Refusal cases[] = {
      {"", "not JSON: line 1, column 1: the text ends where a JSON value should be"},
      {"{type: 1}", "not JSON: line 1, column 2: expected a key in quotes"},
      {"{\"type\": 1,\n \"type\": 2}",
       "not JSON: line 2, column 2: the key \"type\" appears twice"},
      {"{\"type\": 1} x", "not JSON: line 1, column 13: unexpected text after the JSON value"},
      {"{\"field11\": \"a\x01\"}", "not JSON: line 1, column 15: a control character"},
      {"{\"field11\": \"\xff\"}", "not JSON: line 1, column 14: a byte that is not UTF-8"},
      {"{\"field11\": \"\\ud800\"}", "a high surrogate \\u escape without a low one"},
      {"{\"type\": 01}", "not JSON: line 1, column 11: expected ',' or '}'"},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]",
       "nested deeper than 64"},
      {"[1]", "a request is a JSON object of record members"},
      {"{\"feld11\": 1}", "unknown member \"feld11\""},
      {"{\"type\": 1.5}", "type: needs an integer"},
      {"{\"field15\": 4294967296}", "field15: 4294967296 does not fit 32 bits"},
      {"{\"field06\": 256}", "field06: a flag is a byte, 0 to 255, not 256"},
      {"{\"field07\": \"198.18.1\"}", "field07: \"198.18.1\" is neither hex nor four dotted"},
      {"{\"field14\": \"0102\"}", "field14: needs exactly 6 bytes, got 2"},
      {"{\"field11\": {\"hex\": \"6x\"}}", "field11: not a hex digit: 'x' at position 2"},
      {"{\"field11\": [1]}", "field11: needs a string or {\"hex\": \"...\"}"},
      {"{\"channels\": {}}", "channels: needs an array of channels"},
      {"{\"channels\": [{\"field23\": 1}]}", "channels[0]: a channel is an object with a \"key\""},
      {"{\"channels\": [{\"key\": 1}, {\"key\": 1}]}", "channels[1]: key 1 appears twice"},
      {"{\"channels2\": [{\"key\": 4, \"field24\": 5}]}", "channels2[4].field24: needs a string"},
      {"{\"channelCount\": \"3\"}", "channelCount: needs a 32-bit integer"},
  };
  for (const Refusal& c : cases) {
    ZrCommRequest record;
    const ZrStatus read = ZrReadRecordJson(c.text, &record);
    EXPECT_EQ(read.code, ZrErrc::kInvalidArgument) << c.text;
    // The expected reason is a part of the full one, so wording may be added around it without
    // breaking a case.
    EXPECT_NE(read.reason.find(c.reason), std::string::npos) << c.text << "\n  " << read.reason;
  }
}

}  // namespace
