// Opening, closing and reopening both socket objects: what a closed socket
// reports, how binding fails, and that no descriptor is ever leaked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zrcomm/zrcomm.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "datagrams.h"
#include "descriptor_count.h"
#include "loopback_namespace.h"
#include "plain_socket.h"
#include "support/log_capture.h"
#include "transport_constants.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zrtest::kArrivalWaitMs;

// Each object owns its descriptors and buffers; a copy would close or free
// them under the original.
static_assert(!std::is_copy_constructible_v<ZrCommSendSocket> &&
              !std::is_copy_assignable_v<ZrCommSendSocket>);
static_assert(!std::is_copy_constructible_v<ZrCommRecvSocket> &&
              !std::is_copy_assignable_v<ZrCommRecvSocket>);

class SocketLifecycle : public zrtest::LoopbackNamespaceTest {};

// The name travels in field05 and tells the datagrams of a test apart; the address matters to
// UnicastSend.
ZrCommRequest ToLoopback(const char* name) {
  ZrCommRequest request = zrtest::HeaderOnlyRequest(name);
  std::strcpy(request.dstAddr, "127.0.0.1");
  return request;
}

// Returns a text for failures too, so a failed comparison prints "(nothing)" or "(refused)" beside
// the expected name.
std::string NameReceived(zrtest::PlainSocket& device) {
  auto datagram = device.Receive(kArrivalWaitMs);
  if (!datagram) return "(nothing)";
  auto decoded = zrtest::DecodedDatagram(datagram->bytes);
  return decoded ? decoded->field05 : "(refused)";
}

// The device's queue also serves as a check on the sends that must fail: had "broadcast, closed"
// gone out, the next NameReceived would return it instead of the unicast name.
TEST_F(SocketLifecycle, SendSocketClosesAndReopensEachSocketAlone) {
  zrtest::PlainSocket device;
  ASSERT_EQ(device.Bind(kZrDevicePort, false), 0);
  ZrCommSendSocket sender;
  zrtest::LogCapture log;

  EXPECT_EQ(sender.BrdSocketClose(), 0);
  // Closing a closed socket succeeds again and logs nothing, as the message list at the end
  // confirms.
  EXPECT_EQ(sender.BrdSocketClose(), 0);
  EXPECT_EQ(sender.BroadcastSend(ToLoopback("broadcast, closed")), -1);
  EXPECT_EQ(sender.UnicastSend(ToLoopback("unicast, broadcast closed")), 0);
  EXPECT_EQ(NameReceived(device), "unicast, broadcast closed");
  EXPECT_EQ(sender.BrdSocketOpen(), 0);
  EXPECT_EQ(sender.BroadcastSend(ToLoopback("broadcast, reopened")), 0);
  EXPECT_EQ(NameReceived(device), "broadcast, reopened");

  EXPECT_EQ(sender.UniSocketClose(), 0);
  EXPECT_EQ(sender.UniSocketClose(), 0);
  EXPECT_EQ(sender.UnicastSend(ToLoopback("unicast, closed")), -1);
  EXPECT_EQ(sender.BroadcastSend(ToLoopback("broadcast, unicast closed")), 0);
  EXPECT_EQ(NameReceived(device), "broadcast, unicast closed");
  EXPECT_EQ(sender.UniSocketOpen(), 0);
  EXPECT_EQ(sender.UnicastSend(ToLoopback("unicast, reopened")), 0);
  EXPECT_EQ(NameReceived(device), "unicast, reopened");

  // One message for each of the two sends on a closed socket, and none from the closes, reopens
  // and successful sends.
  EXPECT_THAT(log.Messages(), ElementsAre("Invalid socket fd: -1", "Invalid socket fd: -1"));
}

TEST_F(SocketLifecycle, ReceiveSocketReleasesThePortOnCloseAndBindsItAgain) {
  ZrCommRecvSocket host(kZrDevicePort);
  zrtest::PlainSocket stranger;
  zrtest::LogCapture log;

  EXPECT_EQ(host.SocketClose(), 0);
  EXPECT_EQ(host.SocketClose(), 0);
  ZrCommRequest received;
  EXPECT_EQ(host.Receive(received), -1);
  EXPECT_THAT(log.Messages(), ElementsAre("Invalid receive socket fd: -1"));
  {
    // Without address reuse this bind fails while another socket holds the port, so its success
    // proves the release. The block closes the socket again before the host reopens.
    zrtest::PlainSocket exclusive;
    EXPECT_EQ(exclusive.Bind(kZrDevicePort, false), 0) << "the closed socket still holds the port";
  }

  // Drops the message of the refused receive, so the final check covers the reopened socket alone.
  log.Clear();
  ASSERT_EQ(host.SocketOpen(), 0);
  ASSERT_TRUE(stranger.SendTo("127.0.0.1", kZrDevicePort,
                              zrtest::ComposedDatagram(zrtest::HeaderOnlyRequest("again"))));
  ASSERT_EQ(host.Receive(received), 0);
  EXPECT_STREQ(received.field05, "again");
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST_F(SocketLifecycle, PortHeldWithoutAddressReuseCannotBeBound) {
  // The receive socket asks for SO_REUSEADDR, which lets it share the port
  // with another socket that asked for it too; a holder that did not refuses.
  auto holder = std::make_unique<zrtest::PlainSocket>();
  ASSERT_EQ(holder->Bind(kZrDevicePort, false), 0);
  zrtest::LogCapture log;
  ZrCommRecvSocket host(kZrDevicePort);

  const std::vector<zrtest::LogLine> lines = log.Lines();
  // The constructor does not throw when binding fails. It leaves a closed object and two log
  // lines, the inner one from SocketOpen and then its own; the count is asserted first because the
  // lines are indexed below.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, "Failed to bind. " + std::to_string(EADDRINUSE) + " (" +
                                  std::strerror(EADDRINUSE) + ").");
  EXPECT_EQ(lines[0].function, "SocketOpen");
  EXPECT_EQ(lines[1].message, "Open receive socket failed!");
  EXPECT_EQ(lines[1].function, "ZrCommRecvSocket");

  log.Clear();
  ZrCommRequest received;
  EXPECT_EQ(host.Receive(received), -1);
  EXPECT_THAT(log.Messages(), ElementsAre("Invalid receive socket fd: -1"));

  // Destroying the holder frees the port, which is why it lives in a unique_ptr. The host still
  // knows its port and can be opened after the failed construction.
  holder.reset();
  EXPECT_EQ(host.SocketOpen(), 0);
}

// A constructor that cannot bind writes to the log, so silence means that both receive sockets got
// the port alongside the holder.
TEST_F(SocketLifecycle, PortHeldWithAddressReuseIsShared) {
  zrtest::PlainSocket holder;
  ASSERT_EQ(holder.Bind(kZrDevicePort, true), 0);
  zrtest::LogCapture log;
  ZrCommRecvSocket host(kZrDevicePort);
  ZrCommRecvSocket second(kZrDevicePort);
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST_F(SocketLifecycle, PortOutsideTheUdpRangeIsRefused) {
  // Cut down to 16 bits, each of these would be a usable port: -1 becomes 65535, 65536 becomes 0,
  // and 65536 + 19999 becomes 19999. The range therefore has to be checked on the int, before any
  // narrowing.
  for (int port : {-1, 65536, 65536 + kZrDevicePort}) {
    SCOPED_TRACE(port);
    zrtest::LogCapture log;
    ZrCommRecvSocket host(port);
    ZrCommRequest received;
    EXPECT_EQ(host.Receive(received), -1);
    // The first two messages come from the constructor, the third from the Receive call on the
    // socket that never opened.
    EXPECT_THAT(log.Messages(),
                ElementsAre("Invalid port " + std::to_string(port) + ".",
                            "Open receive socket failed!", "Invalid receive socket fd: -1"));
  }
}

TEST_F(SocketLifecycle, PortsAtTheEdgesOfTheRangeAreBound) {
  zrtest::LogCapture log;
  // Port 0 asks the kernel for any free port, so it is a valid argument although nothing can be
  // sent to 0 itself.
  ZrCommRecvSocket anyPort(0);
  ZrCommRecvSocket highest(65535);
  EXPECT_THAT(log.Messages(), IsEmpty());

  zrtest::PlainSocket stranger;
  ASSERT_TRUE(stranger.SendTo("127.0.0.1", 65535,
                              zrtest::ComposedDatagram(zrtest::HeaderOnlyRequest("highest"))));
  ZrCommRequest received;
  ASSERT_EQ(highest.Receive(received), 0);
  EXPECT_STREQ(received.field05, "highest");
}

// Compares the descriptor count before and after four ways to lose one: opening over an open
// socket, closing and reopening, constructing and destroying, and failing to bind. A leak of one
// descriptor per cycle would raise the final count by 1000.
TEST_F(SocketLifecycle, NoDescriptorLeaksOverAThousandCycles) {
  constexpr int kCycles = 1000;
  zrtest::LogCapture log;  // keeps the failing binds' messages off the console
  // Taken while log exists, and log outlives the last count, so anything it holds open is in both
  // numbers.
  const int before = zrtest::OpenDescriptorCount();
  {
    // The blocks matter: these sockets must be destroyed before the final count, or their own
    // descriptors would look like leaks.
    ZrCommSendSocket sender;
    ZrCommRecvSocket host(kZrDevicePort);
    for (int i = 0; i < kCycles; ++i) {
      // Opening an open socket replaces its descriptor.
      ASSERT_EQ(sender.BrdSocketOpen(), 0);
      ASSERT_EQ(sender.UniSocketOpen(), 0);
      ASSERT_EQ(host.SocketOpen(), 0);
    }
    for (int i = 0; i < kCycles; ++i) {
      sender.BrdSocketClose();
      sender.UniSocketClose();
      host.SocketClose();
      ASSERT_EQ(sender.BrdSocketOpen(), 0);
      ASSERT_EQ(sender.UniSocketOpen(), 0);
      ASSERT_EQ(host.SocketOpen(), 0);
    }
    // The sockets still work after all that.
    ASSERT_EQ(sender.UnicastSend(ToLoopback("still there")), 0);
    // The host plays the receiver here, so one datagram checks both objects after the cycles.
    ZrCommRequest received;
    ASSERT_EQ(host.Receive(received), 0);
    EXPECT_STREQ(received.field05, "still there");
  }
  for (int i = 0; i < kCycles; ++i) {
    ZrCommSendSocket sender;
    ZrCommRecvSocket host(kZrDevicePort);
  }
  {
    zrtest::PlainSocket holder;
    ASSERT_EQ(holder.Bind(kZrDevicePort, false), 0);
    // The constructor already fails once against the holder, and each SocketOpen fails again. A
    // failed open must give back any descriptor it took before the bind was refused.
    ZrCommRecvSocket host(kZrDevicePort);
    for (int i = 0; i < kCycles; ++i) ASSERT_EQ(host.SocketOpen(), -1);
  }
  EXPECT_EQ(zrtest::OpenDescriptorCount(), before);
}

}  // namespace
