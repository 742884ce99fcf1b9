// decode and encode refuse what is not a datagram or not a request, with a
// message that says why: exit status 1 for what they read, 2 for a wrong
// --set, which is part of the command line.
#include <gtest/gtest.h>

#include <cstring>

#include "filled_request.h"
#include "tool_runner.h"

namespace zrtest {
namespace {

// The starting point that the cases below damage. Type 2 has to compose: from an empty string,
// substr(2) in Cases() would throw.
std::string ValidDatagram() {
  ZrCommRequest request;
  request.type = 2;
  return Hex(Compose(request));
}

// The rows in Cases() are brace-initialised, so the order of these members is the order of the
// values in each row.
struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  std::vector<std::string> inOutput;  // each found in standard output or error
  // A row that leaves this out expects 1; the rows for command line errors give 2 themselves.
  int status = 1;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusedCase. Without it, a failing case would be printed as a dump of the object's bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, ExitsWithItsStatusAndSaysWhy) {
  const ToolRun run = RunTool(GetParam().arguments, GetParam().input);
  EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
  // Both streams are searched as one string, so a row need not say which of them carries a text.
  // EXPECT rather than ASSERT lets one run report each text that is absent.
  for (const std::string& text : GetParam().inOutput) {
    EXPECT_NE((run.out + run.err).find(text), std::string::npos)
        << "missing \"" << text << "\" in:\n"
        << run.out << run.err;
  }
}

// The last byte of a datagram is its checksum, so this breaks the checksum and nothing else. byte
// must be two hex digits to keep the digit count even, and must differ from the real checksum for
// the datagram to be refused.
std::string WithLastByte(std::string hex, const char* byte) {
  hex.replace(hex.size() - 2, 2, byte);
  return hex;
}

// The type field (id 1) cut to three bytes; the rest still frames.
std::string TypeFieldOfThreeBytes() {
  std::string hex = ValidDatagram();
  // Id 01, length 04 and the value 2 in four bytes, highest byte first. The search depends on
  // ValidDatagram using type 2; if the text were not found, replace would throw.
  const size_t type = hex.find("010400000002");
  // Twelve digits become ten: length 03 and the value 000002, so the next field still starts right
  // after this one. The checksum byte is not recomputed, yet the BrokenLengthRule row expects
  // kErrField and not kErrChecksum.
  return hex.replace(type, 12, "0103000002");
}

// Sizes are picked against the limits in the messages: 70000 digits against 65536 bytes, and 129
// letters against a member of 128. The 129 letters fail while --set is read, hence status 2,
// whereas the 300 letters for field41 fit their member and are refused only on composing, hence
// status 1. Key 2147483647 is the largest signed 32-bit value; given by --set it still expects
// status 1.
std::vector<RefusedCase> Cases() {
  // Shared by the rows that need a datagram with one defect. Its first 15 digits leave half a
  // byte, and "ff" in place of the first two digits spoils the magic while the length stays the
  // same.
  const std::string valid = ValidDatagram();
  return {
      {"OddHex", {"decode", valid.substr(0, 15)}, "", {"odd number of hex digits (15)"}},
      {"NotHex", {"decode", "0102zz"}, "", {"not a hex digit: 'z' at position 5"}},
      {"NoInput", {"decode"}, "", {"no datagram given"}},
      {"ShortDatagram",
       {"decode", "01020102"},
       "",
       {"shorter than the 8-byte magic", "result: kErrParam (2)"}},
      {"WrongMagic",
       {"decode", "ff" + valid.substr(2)},
       "",
       {"is not 010201024b615275", "result: kErrType (4)"}},
      {"BadChecksum",
       {"decode", WithLastByte(valid, "00")},
       "",
       {"(MISMATCH)", "result: kErrChecksum (8)", "Invalid checksum"}},
      {"BadChecksumFromStandardInput",
       {"decode"},
       WithLastByte(valid, "00") + "\n",
       {"result: kErrChecksum (8)"}},
      {"BadChecksumAsJson",
       {"decode", "--json", WithLastByte(valid, "00")},
       "",
       {"the library refuses the datagram: kErrChecksum (8)", "Invalid checksum"}},
      {"BrokenLengthRule",
       {"decode", TypeFieldOfThreeBytes()},
       "",
       {"exactly 4, BROKEN", "result: kErrField (6)", "Invalid payload len 3"}},
      {"InputOverTheLimit",
       {"decode"},
       std::string(70000, '0'),
       {"standard input holds more than 65536 bytes; decode reads at most 65536"}},
      {"FileOverTheLimit",
       {"decode", "--file", "/dev/zero"},
       "",
       {"/dev/zero holds more than 65536 bytes"}},
      {"BadSecondLine", {"decode"}, valid + "\n0102zz\n", {"line 2: not a hex digit: 'z'"}},
      {"OneOfTwoRefused",
       {"decode"},
       valid + "\n" + WithLastByte(valid, "00") + "\n",
       {"== line 1", "== line 2", "result: kOk (1)", "result: kErrChecksum (8)"}},
      {"MissingCapture",
       {"decode", "--pcap", "/nonexistent/scan.pcap"},
       "",
       {"cannot read the capture"}},
      {"MissingFile", {"decode", "--file", "/nonexistent/datagram"}, "", {"cannot read"}},
      {"TypeWithoutLayout",
       {"encode", "--set", "type=7"},
       "",
       {"kErrType (4)", "has no datagram layout (type 7)"}},
      {"TextLongerThanAField",
       {"encode", "--set", "type=12", "--set", "field41=" + std::string(300, 'x')},
       "",
       {"kErrParam (2)", "field41 holds 300"}},
      {"TextLongerThanItsMember",
       {"encode", "--set", "field05=" + std::string(129, 'x')},
       "",
       {"field05: 129 bytes do not fit its 128"},
       2},
      {"RawOfTheWrongSize",
       {"encode", "--set", "field14=0102"},
       "",
       {"field14: needs exactly 6 bytes, got 2"},
       2},
      {"NumberThatIsNot", {"encode", "--set", "type=six"}, "", {"\"six\" is not a number"}, 2},
      {"SetWithoutValue", {"encode", "--set", "type"}, "", {"--set type: needs member=value"}, 2},
      {"SetOfUnknownMember",
       {"encode", "--set", "field99=1"},
       "",
       {"unknown member \"field99\"", "--help"},
       2},
      {"AddressThatIsNot",
       {"encode", "--set", "field07=198.18.1"},
       "",
       {"field07: \"198.18.1\" is neither hex nor four dotted decimal bytes"},
       2},
      {"SendWithoutRequest", {"send", "--to", "198.18.0.9"}, "", {"no request given"}, 2},
      {"UnknownMember",
       {"encode", "--json", "-"},
       R"({"nosuch": 1})",
       {"unknown member \"nosuch\""}},
      {"UnknownChannelMember",
       {"encode", "--json", "-"},
       R"({"type": 3, "channels": [{"key": 0, "field14": "00"}]})",
       {"unknown channel member \"field14\""}},
      {"ChannelWithoutKey",
       {"encode", "--json", "-"},
       R"({"type": 3, "channels": [{"field23": 1}]})",
       {"a channel is an object with a \"key\""}},
      {"ChannelKeyNoCountReaches",
       {"encode", "--json", "-"},
       R"({"type": 3, "channels": [{"key": 2147483647, "field23": 1}]})",
       {"channel key 2147483647 cannot be sent"}},
      {"ChannelKeyNoCountReachesBySet",
       {"encode", "--set", "type=3", "--set", "channels.2147483647.field23=1"},
       "",
       {"channel key 2147483647 cannot be sent"}},
      {"NotJson", {"encode", "--json", "-"}, "{type: 1", {"standard input: not JSON"}},
      {"NoRequest", {"encode"}, "", {"no request given"}, 2},
  };
}

// Cases() runs while GoogleTest registers the tests, before any test body, so the library already
// composes a datagram at that point.
INSTANTIATE_TEST_SUITE_P(Input, Refused, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // wants each name once, which binds the name of every new row.
                           return std::string(info.param.name);
                         });

// --file takes the raw bytes of a datagram, not hex as on the command line. Encoding the decoded
// JSON again must give the hex of those same bytes.
TEST(Decode, ReadsABinaryFile) {
  const std::vector<unsigned char> datagram = Compose(FilledRequest(6));
  const std::string path = testing::TempDir() + "/zrcomm_decode_test.bin";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(datagram.data(), 1, datagram.size(), file);
  // Closing flushes the buffered bytes, so it has to come before the tool opens the file.
  std::fclose(file);
  const ToolRun run = RunTool({"decode", "--json", "--file", path});
  // Removed before the assertion below, which would leave the test early on failure and the file
  // behind.
  std::remove(path.c_str());
  ASSERT_EQ(run.status, 0) << run.err;
  const ToolRun encoded = RunTool({"encode", "--json", "-"}, run.out);
  EXPECT_EQ(encoded.out, Hex(datagram) + "\n");
}

}  // namespace
}  // namespace zrtest
