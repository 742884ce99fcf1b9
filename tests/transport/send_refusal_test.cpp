// Sends that fail: each says why in the log, returns -1 and puts nothing on
// the wire. A datagram sent right after a refusal is the first the device
// sees, which shows that the refused one never went out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>
#include <zrcomm/zrcomm.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datagrams.h"
#include "loopback_namespace.h"
#include "plain_socket.h"
#include "support/log_capture.h"
#include "transport_constants.h"

namespace {

using ::testing::ElementsAre;

class SendRefusal : public zrtest::LoopbackNamespaceTest {
 protected:
  void SetUp() override {
    zrtest::LoopbackNamespaceTest::SetUp();
    ASSERT_EQ(device_.Bind(kZrDevicePort, false), 0);
  }

  // Passes when the next datagram to reach the device is one sent now.
  void ExpectNothingSentBefore(ZrCommSendSocket& sender) {
    ZrCommRequest marker = zrtest::HeaderOnlyRequest("sent after the refusal");
    std::strcpy(marker.dstAddr, "127.0.0.1");
    ASSERT_EQ(sender.UnicastSend(marker), 0);
    auto first = device_.Receive(zrtest::kArrivalWaitMs);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, zrtest::ComposedDatagram(marker));
  }

  zrtest::PlainSocket device_;
};

// Makes the bytes just past a member unreadable under AddressSanitizer, so a
// read beyond the member ends the test; elsewhere it only marks the intent.
class PoisonedBytesAfter {
 public:
  template <size_t N>
  explicit PoisonedBytesAfter(const char (&member)[N])
      : begin_(member + N), poisoned_(reinterpret_cast<uintptr_t>(begin_) % 8 == 0) {
    if (poisoned_) ASAN_POISON_MEMORY_REGION(begin_, 8);
  }
  ~PoisonedBytesAfter() {
    if (poisoned_) ASAN_UNPOISON_MEMORY_REGION(begin_, 8);
  }
  PoisonedBytesAfter(const PoisonedBytesAfter&) = delete;
  PoisonedBytesAfter& operator=(const PoisonedBytesAfter&) = delete;

 private:
  const char* begin_;
  bool poisoned_;
};

TEST_F(SendRefusal, UnicastRefusesADestinationItCannotUse) {
  const std::string unterminated(sizeof ZrCommRequest::dstAddr, 'a');
  struct Case {
    const char* name;
    std::string dstAddr;  // copied without a terminator when it fills the member
    std::string message;
  };
  const Case cases[] = {
      {"empty", "", "Invalid destination IP."},
      {"not an address", "abc", "Failed to convert dst ip [abc]"},
      {"fills the member", unterminated, "Failed to convert dst ip [" + unterminated + "]"},
  };
  ZrCommSendSocket sender;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZrCommRequest request = zrtest::HeaderOnlyRequest("refused");
    std::memcpy(request.dstAddr, c.dstAddr.data(), c.dstAddr.size());
    zrtest::LogCapture log;
    int32_t result = 0;
    {
      PoisonedBytesAfter guard(request.dstAddr);
      result = sender.UnicastSend(request);
    }
    EXPECT_EQ(result, -1);
    const std::vector<zrtest::LogLine> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, c.message);
    EXPECT_EQ(lines[0].function, "UnicastSend");
    ExpectNothingSentBefore(sender);
  }
}

TEST_F(SendRefusal, TypeWithoutLayoutIsReportedAsAComposeFailure) {
  struct Send {
    const char* function;
    int32_t (ZrCommSendSocket::*send)(const ZrCommRequest&);
  };
  const Send sends[] = {{"BroadcastSend", &ZrCommSendSocket::BroadcastSend},
                        {"UnicastSend", &ZrCommSendSocket::UnicastSend}};
  ZrCommSendSocket sender;
  for (const Send& s : sends) {
    for (int32_t type : {7, 0}) {
      SCOPED_TRACE(std::string(s.function) + " of type " + std::to_string(type));
      ZrCommRequest request = zrtest::HeaderOnlyRequest("refused");
      request.type = type;
      std::strcpy(request.dstAddr, "127.0.0.1");
      zrtest::LogCapture log;
      EXPECT_EQ((sender.*s.send)(request), -1);
      const std::vector<zrtest::LogLine> lines = log.Lines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].message, "Failed to compose packet (4)");
      EXPECT_EQ(lines[0].source, "zrcomm");
      EXPECT_EQ(lines[0].function, s.function);
      ExpectNothingSentBefore(sender);
    }
  }
}

TEST_F(SendRefusal, ClosedSocketIsReportedBeforeAnythingAboutTheRequest) {
  ZrCommSendSocket sender;
  ZrCommRequest request = zrtest::HeaderOnlyRequest("refused");
  request.type = 7;  // refused by the compose, were it reached
  zrtest::LogCapture log;

  sender.UniSocketClose();
  EXPECT_EQ(sender.UnicastSend(request), -1);  // and dstAddr is empty
  sender.BrdSocketClose();
  EXPECT_EQ(sender.BroadcastSend(request), -1);
  EXPECT_THAT(log.Messages(), ElementsAre("Invalid socket fd: -1", "Invalid socket fd: -1"));
}

}  // namespace
