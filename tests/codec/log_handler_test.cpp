// Where the library's log lines go: to syslog by default, to a handler that
// a program installs, and to the collectors alive on the logging thread.
#include <gtest/gtest.h>
#include <zrcomm/log.h>
#include <zrcomm/udppacket.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.h"

namespace {

// Holds its own strings, so the records stay valid whatever becomes of the line's text after the
// handler returns.
struct Received {
  std::string source;
  std::string function;
  std::string message;
  int line = 0;
};

// The context is the pointer given to ZrSetLogHandler and is cast back unchecked, so it has to be
// a vector of Received.
void Keep(void* context, const ZrLogLine& line) {
  static_cast<std::vector<Received>*>(context)->push_back(
      Received{line.source, line.function, line.message, line.line});
}

// Fails with "Out of field size. Field=<id> Len=256" from AppendDataField.
void FailOneAppend(unsigned id) {
  auto packet = std::make_unique<UDPPacket>();
  // One byte more than a field can carry, which makes the append fail and log. The id only serves
  // to tell the lines apart.
  const unsigned char data[256] = {};
  EXPECT_EQ(packet->AppendDataField(id, data, 256), kErrParam);
}

TEST(LogHandler, TakesEveryLineInPlaceOfSyslogUntilRemoved) {
  zrtest::LogCapture syslogLines;  // syslog with LOG_PERROR: its lines reach standard error
  std::vector<Received> received;
  ZrSetLogHandler(&Keep, &received);
  FailOneAppend(5);
  // Has to come before received goes out of scope, as the installed handler keeps a pointer to it.
  ZrSetLogHandler(nullptr, nullptr);

  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].source, "udppacket");
  EXPECT_EQ(received[0].function, "AppendDataField");
  EXPECT_EQ(received[0].message, "Out of field size. Field=5 Len=256");
  EXPECT_GT(received[0].line, 0);
  EXPECT_TRUE(syslogLines.Messages().empty());

  // With the handler gone the next line reaches syslog again, and the count of received lines
  // stays at 1.
  FailOneAppend(6);
  EXPECT_EQ(received.size(), 1u);
  EXPECT_EQ(syslogLines.Messages(), std::vector<std::string>{"Out of field size. Field=6 Len=256"});
}

TEST(LogCollector, CollectsTheLinesOfItsOwnThreadWhileTheyStillGoToTheLog) {
  zrtest::LogCapture syslogLines;
  ZrLogCollector collector;
  std::vector<std::string> otherThread;
  std::thread other([&otherThread] {
    ZrLogCollector own;
    FailOneAppend(7);
    otherThread = own.Messages();
  });
  other.join();
  FailOneAppend(8);

  EXPECT_EQ(collector.Messages(), std::vector<std::string>{"Out of field size. Field=8 Len=256"});
  EXPECT_EQ(otherThread, std::vector<std::string>{"Out of field size. Field=7 Len=256"});
  EXPECT_EQ(syslogLines.Messages().size(), 2u);
}

TEST(LogCollector, NestedCollectorsEachSeeTheLinesOfTheirLifetime) {
  ZrLogCollector outer;
  FailOneAppend(1);
  {
    ZrLogCollector inner;
    FailOneAppend(2);
    EXPECT_EQ(inner.Messages(), std::vector<std::string>{"Out of field size. Field=2 Len=256"});
  }
  // Logged after inner is gone. The outer collector has all three lines, including the one that
  // inner collected too, so an inner collector takes nothing away from it.
  FailOneAppend(3);
  EXPECT_EQ(outer.Joined(),
            "Out of field size. Field=1 Len=256; Out of field size. Field=2 Len=256; "
            "Out of field size. Field=3 Len=256");
  outer.Clear();
  EXPECT_TRUE(outer.Messages().empty());
}

}  // namespace
