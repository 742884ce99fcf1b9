// The command line: help, version, and usage errors, which exit 2 with one
// line on standard error and touch nothing else.
#include <gtest/gtest.h>

#include "tool_runner.h"

namespace zrtest {
namespace {

TEST(Usage, VersionIsTheProjectVersion) {
  const ToolRun run = RunTool({"--version"});
  EXPECT_EQ(run.status, 0);
  // An exact match, so anything printed around the version, even a second newline, fails.
  EXPECT_EQ(run.out, std::string(ZRCOMM_PROJECT_VERSION) + "\n");
}

TEST(Usage, HelpListsEverySubcommand) {
  const ToolRun run = RunTool({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* command :
       {"discover", "watch", "listen", "send", "decode", "encode", "simulate"}) {
    // Two spaces before and one after match the command as an entry of a list: "  send " is not
    // found in a sentence such as "to send a request".
    EXPECT_NE(run.out.find(std::string("  ") + command + " "), std::string::npos) << command;
  }
}

TEST(Usage, EachSubcommandHasHelp) {
  for (const char* command :
       {"discover", "watch", "listen", "send", "decode", "encode", "simulate"}) {
    const ToolRun run = RunTool({command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    // Status 0 alone is not enough: for decode the output must hold "Usage: zrcomm decode", so a
    // usage line that names another subcommand fails.
    EXPECT_NE(run.out.find(std::string("Usage: zrcomm ") + command), std::string::npos) << run.out;
  }
}

// One command line to be refused: name becomes part of the test's name, arguments go to the tool
// as they stand, and inMessage is a piece of text that the error line must contain.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* inMessage;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UsageCase; a failure then shows the case's name instead of the struct's bytes.
void PrintTo(const UsageCase& c, std::ostream* out) {
  *out << c.name;
}

class UsageError : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsTwoWithOneLine) {
  const ToolRun run = RunTool(GetParam().arguments);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = LinesOf(run.err);
  // ASSERT ends the case here, because lines[0] below would read from an empty vector if the tool
  // printed no error.
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_NE(lines[0].find(GetParam().inMessage), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("--help"), std::string::npos) << lines[0];
}

// The function at the end turns each case into a test name, so names must be unique and hold only
// letters, digits or underscores. Some cases lie one step past a limit whose edge
// TheLayersEdgesAreTaken expects to be accepted: 101 retries against 100, a spread of 600001
// against 600000, reply port -1 against 0. WatchTimeoutOverInterval breaks a rule between two
// options, as its timeout of 2 exceeds its interval of 1.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageError,
    testing::Values(
        UsageCase{"NoSubcommand", {}, "subcommand is required"},
        UsageCase{"UnknownSubcommand", {"scan"}, "scan"},
        UsageCase{"UnknownOption", {"decode", "--bogus"}, "--bogus"},
        UsageCase{"NegativeTimeout", {"discover", "--timeout", "-1"}, "--timeout"},
        UsageCase{"PortZero", {"discover", "--port", "0"}, "--port"},
        UsageCase{"PortTooHigh", {"listen", "--port", "70000"}, "--port"},
        UsageCase{"AddressNotIPv4", {"discover", "--to", "device.local"}, "not an IPv4 address"},
        UsageCase{"TimeoutZero", {"discover", "--timeout", "0"}, "--timeout"},
        UsageCase{"SendTimeoutZero", {"send", "--timeout", "0", "--set", "type=2"}, "--timeout"},
        UsageCase{"BroadcastAddressNotIPv4",
                  {"discover", "--broadcast-address", "198.18.255"},
                  "not an IPv4 address"},
        UsageCase{"UnknownInterface",
                  {"discover", "--interface", "nosuch0", "--timeout", "0.2"},
                  "no interface named 'nosuch0'"},
        UsageCase{"InterfaceAddressNotLocal",
                  {"discover", "--interface", "198.18.0.77", "--timeout", "0.2"},
                  "no interface of this host has the address 198.18.0.77"},
        UsageCase{"SendToWithInterface",
                  {"send", "--to", "198.18.0.9", "--interface", "lo", "--set", "type=2"},
                  "excludes"},
        UsageCase{"CountNotANumber", {"listen", "--count", "many"}, "--count"},
        UsageCase{"NoDevices", {"simulate", "--devices", "0"}, "--devices"},
        UsageCase{"BaseNotIPv4", {"simulate", "--base", "127.0.1"}, "not an IPv4 address"},
        UsageCase{"HexAndFile", {"decode", "0102", "--file", "x.bin"}, "excludes"},
        UsageCase{"SendToNotIPv4", {"send", "--to", "abc", "--set", "type=2"}, "abc"},
        UsageCase{"WatchIntervalZero", {"watch", "--interval", "0"}, "--interval"},
        UsageCase{"WatchTimeoutOverInterval",
                  {"watch", "--interval", "1", "--timeout", "2"},
                  "--timeout must not be longer than --interval"},
        UsageCase{"WatchMissedZero", {"watch", "--missed", "0"}, "--missed"},
        UsageCase{"UnknownColumn", {"discover", "--columns", "address,colour"}, "colour"},
        UsageCase{"JsonAndTabs", {"discover", "--json", "--tsv"}, "excludes"},
        UsageCase{"SetOfUnknownMember", {"encode", "--set", "field99=1"}, "field99"},
        UsageCase{"SendWithBadSet",
                  {"send", "--to", "198.18.0.9", "--set", "type"},
                  "needs member=value"},
        UsageCase{"PcapAndHex", {"decode", "--pcap", "x.pcap", "0102"}, "excludes"},
        // Past the discovery layer's own ranges.
        UsageCase{"RetriesPastTheLayers", {"discover", "--retries", "101"}, "--retries"},
        UsageCase{"SpreadPastTheLayers", {"simulate", "--spread", "600001"}, "--spread"},
        UsageCase{"ReplyPortNegative", {"simulate", "--reply-port", "-1"}, "--reply-port"},
        UsageCase{"TimeoutPastTheLayers", {"discover", "--timeout", "3600.5"}, "--timeout"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// The command line takes what the discovery layer takes, up to the edges of
// its ranges: each of these runs (in this test's private namespace) instead
// of being refused as a usage error.
TEST(Usage, TheLayersEdgesAreTaken) {
  // The option under test must come second, since the loop looks for it in the error text. The
  // trace reads three arguments, so a shorter entry would index past the end of its vector.
  const std::vector<std::vector<std::string>> commands = {
      {"discover", "--retries", "100", "--to", "127.0.0.1", "--timeout", "0.2"},
      {"simulate", "--spread", "600000", "--reply-port", "0", "--duration", "0.1"},
  };
  for (const std::vector<std::string>& arguments : commands) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1] + " " + arguments[2]);
    const ToolRun run = RunTool(arguments);
    // Any status but 2 passes, so a run that fails with 1 for a reason met only while running does
    // not count as a refusal.
    EXPECT_NE(run.status, 2) << run.err;
    // The option's name in the error text would point to a refusal even under another status.
    EXPECT_EQ(run.err.find(arguments[1]), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace zrtest
