// Two programs that want the host port: a child process holds it while this
// one asks for it too. Unless both ask to share it, the second is told
// plainly that another program has it; once the first is gone, it is free.
// Sharing, the others take the port over however the holder ends; a
// program of another user is refused and told why, and a program outside
// zrcomm that holds the port is named.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zrcomm/endpoint.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "datagrams.h"
#include "loopback_namespace.h"
#include "plain_socket.h"
#include "transport_constants.h"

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
      {
        ZrEndpointOptions options;
        options.sharePort = share;
        ZrEndpoint endpoint;
        const char opened = endpoint.Open(options).ok() ? 1 : 0;
        [[maybe_unused]] const ssize_t written = write(report[1], &opened, 1);
        // Held until the parent closes its end, or at most 10 s; then closed.
        pollfd waiter{release[0], POLLIN, 0};
        poll(&waiter, 1, 10000);
      }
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
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Release();
  }
  // Stops the holder, all its threads, and waits until it has stopped.
  void Stop() const {
    if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0) return;
    int status = 0;
    waitpid(pid_, &status, WUNTRACED);
  }
  void Continue() const {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }
  pid_t Pid() const { return pid_; }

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

// Sends to the port until both endpoints have received; how many each got.
std::pair<int, int> ReceivedByBoth(ZrEndpoint& first, ZrEndpoint& second) {
  const std::vector<unsigned char> datagram =
      zrtest::ComposedDatagram(zrtest::HeaderOnlyRequest("after"));
  zrtest::PlainSocket peer;
  std::pair<int, int> got{0, 0};
  ZrArrival arrival;
  for (int tries = 0; tries < 50 && (got.first == 0 || got.second == 0); ++tries) {
    if (!peer.SendTo("127.0.0.1", kZrHostPort, datagram)) break;
    for (auto [endpoint, count] : {std::pair{&first, &got.first}, {&second, &got.second}}) {
      const ZrStatus status = endpoint->ReceiveOne(20, &arrival);
      EXPECT_TRUE(status) << status.reason;
      if (arrival.outcome == ZrOutcome::kAccepted) ++*count;
    }
  }
  return got;
}

TEST_F(TwoPrograms, HoweverTheHolderEndsTheOthersTakeThePortOver) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "closed");
    PortHolder holder(true);
    ASSERT_TRUE(holder.Opened());
    ZrEndpoint first;
    ZrEndpoint second;
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());
    const int descriptor = first.Descriptor();
    if (killed) {
      holder.Kill();
    } else {
      holder.Release();
    }
    // What arrives while the port changes hands may be lost; what is sent
    // after reaches both.
    const auto [firstGot, secondGot] = ReceivedByBoth(first, second);
    EXPECT_GT(firstGot, 0);
    EXPECT_GT(secondGot, 0);
    EXPECT_EQ(first.Descriptor(), descriptor) << "the descriptor to wait on changed";
  }
}

TEST_F(TwoPrograms, AHolderThatIsStoppedIsNamedRatherThanWaitedForWithoutEnd) {
  PortHolder holder(true);
  ASSERT_TRUE(holder.Opened());
  holder.Stop();
  ZrEndpoint second;
  const ZrStatus status = second.Open();
  holder.Continue();
  EXPECT_FALSE(status);
  EXPECT_THAT(status.reason, HasSubstr("the program holding UDP port 19998 (pid " +
                                       std::to_string(holder.Pid()) + ", '"));
  EXPECT_THAT(status.reason, HasSubstr("did not answer within 2 s"));
  EXPECT_THAT(status.reason, HasSubstr("(fg)"));
}

// A child that becomes another user when told to, opens the host port and
// reports "opened" or the reason it was refused, then whether a datagram
// reached it.
class OtherUser {
 public:
  OtherUser() {
    if (pipe(go_) != 0 || pipe(report_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      char go = 0;
      if (read(go_[0], &go, 1) != 1) _exit(1);
      const gid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
          setresuid(65534, 65534, 65534) != 0) {
        _exit(1);
      }
      ZrEndpoint endpoint;
      const ZrStatus status = endpoint.Open();
      Say(status ? std::string("opened") : status.reason);
      ZrArrival arrival;
      if (status) {
        static_cast<void>(endpoint.ReceiveOne(2000, &arrival));  // judged by its outcome
        Say(arrival.outcome == ZrOutcome::kAccepted ? "received" : "nothing");
      }
      _exit(0);
    }
  }
  ~OtherUser() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void Go() { [[maybe_unused]] const ssize_t written = write(go_[1], "g", 1); }
  std::string Heard() {
    pollfd waiter{report_[0], POLLIN, 0};
    char text[2048] = {};
    if (poll(&waiter, 1, 5000) != 1) return "(nothing)";
    const ssize_t got = read(report_[0], text, sizeof text);
    return got > 0 ? std::string(text, static_cast<size_t>(got)) : "(ended)";
  }

 private:
  void Say(const std::string& text) {
    [[maybe_unused]] const ssize_t written = write(report_[1], text.data(), text.size());
  }
  int go_[2] = {-1, -1};
  int report_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST_F(TwoPrograms, AProgramOfAnotherUserJoinsOnlyWhenTheHoldersGroupLetsIt) {
  struct Case {
    const char* group;
    bool joins;
  };
  for (const Case& c : {Case{"", false}, Case{"nogroup", true}}) {
    SCOPED_TRACE(std::string("group '") + c.group + "'");
    OtherUser other;  // forked before the holder's relay thread starts
    ZrEndpointOptions options;
    options.shareGroup = c.group;
    ZrEndpoint holder;
    ASSERT_TRUE(holder.Open(options));
    other.Go();
    const std::string heard = other.Heard();
    if (!c.joins) {
      EXPECT_THAT(heard, HasSubstr("UDP port 19998 is held by 'discovery_endpoint_tests' (pid " +
                                   std::to_string(getpid()) + ") of user root"));
      EXPECT_THAT(heard, HasSubstr("shares it only with programs of root"));
      EXPECT_THAT(heard, HasSubstr("ZRCOMM_SHARE_GROUP"));
      EXPECT_THAT(heard, HasSubstr("a group that nobody is in"));
      continue;
    }
    ASSERT_EQ(heard, "opened");
    zrtest::PlainSocket peer;
    ASSERT_TRUE(peer.SendTo("127.0.0.1", kZrHostPort,
                            zrtest::ComposedDatagram(zrtest::HeaderOnlyRequest("to nobody"))));
    EXPECT_EQ(other.Heard(), "received");
  }
}

TEST_F(TwoPrograms, AProgramOutsideZrcommHoldingThePortIsNamed) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t python = fork();
  if (python == 0) {
    dup2(ready[1], 1);
    execl("/usr/bin/python3", "python3", "-c",
          "import socket, time\n"
          "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
          "s.bind(('', 19998))\n"
          "print('bound', flush=True)\n"
          "time.sleep(10)\n",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  pollfd waiter{ready[0], POLLIN, 0};
  char bound[8] = {};
  const bool held = poll(&waiter, 1, 5000) == 1 && read(ready[0], bound, sizeof bound) > 0;
  close(ready[0]);
  for (const bool share : {true, false}) {
    SCOPED_TRACE(share ? "sharing" : "to itself");
    if (!held) break;
    ZrEndpointOptions options;
    options.sharePort = share;
    ZrEndpoint endpoint;
    const ZrStatus status = endpoint.Open(options);
    EXPECT_EQ(status.code, ZrErrc::kAddressInUse);
    EXPECT_THAT(status.reason,
                HasSubstr("UDP port 19998 is in use by another program, 'python3' (pid " +
                          std::to_string(python) + ")"));
    EXPECT_THAT(status.reason, HasSubstr(share ? "stop that program" : "sharePort off"));
  }
  kill(python, SIGKILL);
  waitpid(python, nullptr, 0);
  EXPECT_TRUE(held) << "python3 could not hold the port";
}

}  // namespace
