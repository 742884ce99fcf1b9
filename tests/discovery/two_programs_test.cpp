// Two programs that want the host port: a child process holds it while this
// one asks for it too. Unless both ask to share it, the second is told
// plainly that another program has it; once the first is gone, it is free.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zrcomm/endpoint.h>

#include <cerrno>
#include <string>

#include "loopback_namespace.h"

namespace {

using ::testing::HasSubstr;

class TwoPrograms : public zrtest::LoopbackNamespaceTest {};

// A child process that opens the host port and holds it until released.
class PortHolder {
 public:
  explicit PortHolder(bool share) {
    int report[2];
    int release[2];
    if (pipe(report) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      close(release[1]);
      ZrEndpointOptions options;
      options.sharePort = share;
      ZrEndpoint endpoint;
      const char opened = endpoint.Open(options).ok() ? 1 : 0;
      [[maybe_unused]] const ssize_t written = write(report[1], &opened, 1);
      // Held until the parent closes its end, or at most 10 s.
      pollfd waiter{release[0], POLLIN, 0};
      poll(&waiter, 1, 10000);
      _exit(0);
    }
    close(report[1]);
    close(release[0]);
    release_ = release[1];
    pollfd waiter{report[0], POLLIN, 0};
    char opened = 0;
    if (poll(&waiter, 1, 5000) == 1 && read(report[0], &opened, 1) == 1) opened_ = opened == 1;
    close(report[0]);
  }
  ~PortHolder() { Release(); }
  bool Opened() const { return opened_; }
  void Release() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool opened_ = false;
};

TEST_F(TwoPrograms, TheSecondProgramOnThePortIsToldAnotherHoldsIt) {
  struct Case {
    bool firstShares;
    bool secondShares;
  };
  const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("first ") + (c.firstShares ? "shares" : "does not") + ", second " +
                 (c.secondShares ? "shares" : "does not"));
    PortHolder first(c.firstShares);
    ASSERT_TRUE(first.Opened()) << "the first program could not open the port";
    ZrEndpointOptions options;
    options.sharePort = c.secondShares;
    ZrEndpoint second;
    const ZrStatus status = second.Open(options);
    if (c.firstShares && c.secondShares) {
      EXPECT_TRUE(status.ok()) << status.reason;
      continue;
    }
    EXPECT_EQ(status.code, ZrErrc::kAddressInUse);
    EXPECT_EQ(status.detail, EADDRINUSE);
    EXPECT_THAT(status.reason, HasSubstr("19998"));
    EXPECT_THAT(status.reason, HasSubstr("another program"));
    EXPECT_FALSE(second.IsOpen());

    first.Release();
    const ZrStatus after = second.Open(options);
    EXPECT_TRUE(after.ok()) << "still refused once the first program ended: " << after.reason;
  }
}

}  // namespace
