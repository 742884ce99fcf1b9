// The discovery example against a fake device: the example's broadcast
// reaches the device, and the device's reply comes out as printed members.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "datagrams.h"
#include "fake_device.h"
#include "loopback_namespace.h"
#include "transport_constants.h"

namespace {

using ::testing::HasSubstr;

class DiscoverInfoExample : public zrtest::LoopbackNamespaceTest {};

// status keeps -1 when popen fails, so a shell that never started cannot pass for success.
// Otherwise it holds the wait status from pclose rather than a plain exit code: an exit with 1
// arrives as 256, and only a normal exit with 0 gives 0.
struct ExampleRun {
  std::string output;
  int status = -1;
};

// Blocks until the example closes its output and exits, so whatever has to answer the example must
// already run on another thread.
ExampleRun RunExample(const std::string& arguments) {
  ExampleRun run;
  const std::string command = std::string(DISCOVER_INFO_PATH) + " " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.output.append(chunk, n);
  run.status = pclose(pipe);
  return run;
}

// Steps on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(DiscoverInfoExample, PrintsTheReplyOfADevice) {
  // Bound before the example starts, so a request that arrives before the thread polls waits in
  // the socket's queue.
  zrtest::FakeDevice device;
  ASSERT_TRUE(device.Listening());
  const ZrCommRequest reply = zrtest::InformationReply();
  std::optional<ZrCommRequest> asked;
  std::thread answering([&] { asked = device.AnswerOne(reply, zrtest::kHostPort, 10000); });

  const ExampleRun run = RunExample(std::to_string(zrtest::kHostPort) + " 2");
  // The join makes asked readable here. It also has to come before the first ASSERT, which returns
  // on failure and would destroy a thread that is still joinable, ending the process.
  answering.join();

  ASSERT_TRUE(asked) << "no information request reached the device";
  EXPECT_EQ(asked->type, 6);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Occurrences(run.output, "reply from "), 1u) << run.output;
  EXPECT_THAT(run.output, HasSubstr("reply from 127.0.0.1\n"));
  EXPECT_THAT(run.output, HasSubstr("field31  \"firmware 3.1.4\"\n"));
  EXPECT_THAT(run.output, HasSubstr("field15  4242\n"));
  EXPECT_THAT(run.output, HasSubstr("field30  -7\n"));
  EXPECT_THAT(run.output, HasSubstr("field07  c0 00 02 0a\n"));
  EXPECT_THAT(run.output, HasSubstr("field80  \"model-x\"\n"));
  EXPECT_THAT(run.output, HasSubstr("1 reply\n"));
}

TEST_F(DiscoverInfoExample, RefusesArgumentsItCannotUse) {
  for (const char* arguments : {"0", "65536", "20001 0", "port", "1 2 3"}) {
    SCOPED_TRACE(arguments);
    // The redirection is part of the shell command: it keeps complaints off the console, and the
    // output checked below is standard output alone.
    const ExampleRun run = RunExample(std::string(arguments) + " 2>/dev/null");
    EXPECT_NE(run.status, 0);
    EXPECT_THAT(run.output, ::testing::Not(HasSubstr("reply")));
  }
}

}  // namespace
