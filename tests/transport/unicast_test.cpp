// A request sent to one device over loopback, as the wire sees it and as the
// receive socket hands it back.
#include <gtest/gtest.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/zrcomm.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "datagrams.h"
#include "loopback_namespace.h"
#include "plain_socket.h"
#include "sentinel_record.h"
#include "support/record_assert.h"
#include "transport_constants.h"

namespace {

using zrtest::ComposedDatagram;
using zrtest::kArrivalWaitMs;

class Unicast : public zrtest::LoopbackNamespaceTest {};

ZrCommRequest AddressedTo(ZrCommRequest request, const char* address) {
  std::strcpy(request.dstAddr, address);
  return request;
}

TEST_F(Unicast, DatagramOnTheWireIsTheComposedOne) {
  struct Case {
    const char* name;
    ZrCommRequest request;
  };
  const Case cases[] = {
      {"header only", AddressedTo(zrtest::HeaderOnlyRequest(""), "127.0.0.1")},
      {"information body", AddressedTo(zrtest::InformationReply(), "127.0.0.1")},
  };
  zrtest::PlainSocket device;
  ASSERT_EQ(device.Bind(kZrDevicePort, false), 0);
  ZrCommSendSocket sender;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(sender.UnicastSend(c.request), 0);
    auto datagram = device.Receive(kArrivalWaitMs);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, ComposedDatagram(c.request));
    EXPECT_EQ(datagram->destinationAddress, "127.0.0.1");
  }
}

TEST_F(Unicast, HeaderOnlyRequestWithEmptyTextsIs83Bytes) {
  zrtest::PlainSocket device;
  ASSERT_EQ(device.Bind(kZrDevicePort, false), 0);
  ZrCommSendSocket sender;
  ASSERT_EQ(sender.UnicastSend(AddressedTo(zrtest::HeaderOnlyRequest(""), "127.0.0.1")), 0);
  auto datagram = device.Receive(kArrivalWaitMs);
  ASSERT_TRUE(datagram);
  EXPECT_EQ(datagram->bytes.size(), 83u);
}

TEST_F(Unicast, ReceiveDecodesTheDatagramAndReportsTheRealSender) {
  // Field 32 claims another sender, and carries bytes after its terminator.
  ZrCommRequest request = AddressedTo(zrtest::InformationReply(), "127.0.0.1");
  std::memset(request.srcAddr, 'x', sizeof request.srcAddr);
  std::strcpy(request.srcAddr, "198.51.100.200");

  ZrCommRecvSocket host(kZrDevicePort);
  ZrCommSendSocket sender;
  ASSERT_EQ(sender.UnicastSend(request), 0);
  ZrCommRequest received = zrtest::SentinelRecord();
  ASSERT_EQ(host.Receive(received), 0);

  // The real sender's address, terminated, over the start of field 32; the
  // bytes after the terminator are still those field 32 carried.
  constexpr char kSender[] = "127.0.0.1";
  EXPECT_STREQ(received.srcAddr, kSender);
  EXPECT_EQ(std::memcmp(received.srcAddr + sizeof kSender, request.srcAddr + sizeof kSender,
                        sizeof request.srcAddr - sizeof kSender),
            0);

  auto expected = zrtest::DecodedDatagram(ComposedDatagram(request));
  ASSERT_TRUE(expected);
  std::memcpy(expected->srcAddr, kSender, sizeof kSender);
  EXPECT_TRUE(zrtest::SameRequest(*expected, received));
  EXPECT_STREQ(received.field31, request.field31);
  EXPECT_EQ(received.field15, request.field15);
}

TEST_F(Unicast, QueuedDatagramsComeOutOnePerCall) {
  ZrCommRecvSocket host(kZrDevicePort);
  ZrCommSendSocket sender;
  ASSERT_EQ(sender.UnicastSend(AddressedTo(zrtest::HeaderOnlyRequest("first"), "127.0.0.1")), 0);
  ASSERT_EQ(sender.UnicastSend(AddressedTo(zrtest::HeaderOnlyRequest("second"), "127.0.0.1")), 0);

  ZrCommRequest received;
  ASSERT_EQ(host.Receive(received), 0);
  EXPECT_STREQ(received.field05, "first");
  ASSERT_EQ(host.Receive(received), 0);
  EXPECT_STREQ(received.field05, "second");
  EXPECT_EQ(host.Receive(received), -1);
  EXPECT_STREQ(received.field05, "second");
}

// Whether the thread is blocked in poll, as /proc tells of it.
bool WaitingInPoll(pid_t thread) {
  std::ifstream syscall("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  return syscall >> number && number == SYS_poll;
}

TEST_F(Unicast, DatagramArrivingDuringTheWaitIsReceived) {
  // Nothing is queued when Receive starts: it waits, and the datagram sent
  // while it does is the one it hands back.
  ZrCommRecvSocket host(kZrDevicePort);
  std::atomic<pid_t> receiving{0};
  ZrCommRequest received;
  int result = 0;
  std::thread receiver([&] {
    receiving = static_cast<pid_t>(syscall(SYS_gettid));
    result = host.Receive(received);
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool waiting = false;
  while (!waiting && std::chrono::steady_clock::now() < giveUp) {
    waiting = receiving != 0 && WaitingInPoll(receiving);
    if (!waiting) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ZrCommSendSocket sender;
  EXPECT_EQ(sender.UnicastSend(AddressedTo(zrtest::HeaderOnlyRequest("late"), "127.0.0.1")), 0);
  receiver.join();
  ASSERT_TRUE(waiting) << "Receive never waited";
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(received.field05, "late");
}

TEST_F(Unicast, DatagramLongerThanTheBufferIsCutToItsFirst32768Bytes) {
  // A valid datagram, stepped-over padding up to exactly 32768 bytes, then a
  // checksum field that does not match: only a receive that parsed beyond the
  // buffer, or refused the datagram as too long, would fail.
  const ZrCommRequest request = zrtest::HeaderOnlyRequest("long");
  std::vector<unsigned char> datagram = ComposedDatagram(request);
  ASSERT_FALSE(datagram.empty());
  if ((kZrMaxDatagram - datagram.size()) % 2 != 0) datagram.insert(datagram.end(), {0, 1, 0});
  datagram.resize(kZrMaxDatagram, 0);  // fields of id 0 and length 0
  datagram.insert(datagram.end(), {static_cast<unsigned char>(kZrChecksumFieldId), 1, 0xff});
  datagram.resize(40000, 0);

  ZrCommRecvSocket host(kZrDevicePort);
  zrtest::PlainSocket stranger;
  ASSERT_TRUE(stranger.SendTo("127.0.0.1", kZrDevicePort, datagram));
  ZrCommRequest received;
  ASSERT_EQ(host.Receive(received), 0);
  EXPECT_STREQ(received.field05, "long");
}

}  // namespace
