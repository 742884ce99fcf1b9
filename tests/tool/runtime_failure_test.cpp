// Failures that only the running system reveals exit 1 with a clear
// message. Each case runs in a private network namespace that holds only
// loopback (see CMakeLists.txt), so nothing can leave the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/private_namespace.h"
#include "tool_runner.h"

namespace zrtest {
namespace {

// These cases broadcast and bind ports: outside a private namespace the
// executable refuses to run any of its cases.
const auto* const kGuard = ::testing::AddGlobalTestEnvironment(new PrivateNamespaceGuard);

void ExpectFailure(const std::vector<std::string>& arguments, const std::string& inMessage) {
  const ToolRun run = RunTool(arguments);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find(inMessage), std::string::npos) << run.err;
}

TEST(RuntimeFailure, DiscoverWithoutABroadcastInterface) {
  ExpectFailure({"discover", "--timeout", "0.2"}, "no IPv4 interface is up and can broadcast");
}

TEST(RuntimeFailure, SendWithoutABroadcastInterface) {
  ExpectFailure({"send", "--set", "type=2"}, "no IPv4 interface is up and can broadcast");
}

TEST(RuntimeFailure, APortThatIsTaken) {
  const int holder = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  socklen_t size = sizeof local;
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&local), &size), 0);
  const std::string port = std::to_string(ntohs(local.sin_port));

  ExpectFailure({"listen", "--port", port, "--count", "1"},
                "UDP port " + port + " is in use by another program");
  ExpectFailure({"discover", "--interface", "lo", "--port", port, "--timeout", "0.2"},
                "UDP port " + port + " is in use by another program");
  close(holder);
}

TEST(RuntimeFailure, SimulatedAddressesThatTheHostLacks) {
  ExpectFailure({"simulate", "--base", "198.18.200.1", "--duration", "0.1"},
                "198.18.200.1 is not an address of this host");
}

TEST(RuntimeFailure, TheLibraryRefusesTheRequestToSend) {
  ExpectFailure({"send", "--to", "127.0.0.1", "--set", "type=13"},
                "has no datagram layout (type 13)");
}

}  // namespace
}  // namespace zrtest
