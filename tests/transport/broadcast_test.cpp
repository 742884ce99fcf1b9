// Broadcast to port 19999 and the replies that come back. These run only in a
// private namespace that holds nothing but loopback, where 255.255.255.255
// reaches the namespace's own sockets and nothing else.
#include <gtest/gtest.h>
#include <zrcomm/zrcomm.h>

#include <cstring>

#include "datagrams.h"
#include "fake_device.h"
#include "loopback_namespace.h"
#include "plain_socket.h"
#include "support/record_assert.h"
#include "transport_constants.h"

namespace {

using zrtest::kArrivalWaitMs;
using zrtest::kHostPort;

class Broadcast : public zrtest::LoopbackNamespaceTest {};

TEST_F(Broadcast, DatagramGoesToTheLimitedBroadcastAddressWhateverDstAddrHolds) {
  zrtest::PlainSocket device;
  // Bound before the first send, since UDP drops a datagram that finds no socket on its port.
  ASSERT_EQ(device.Bind(kZrDevicePort, false), 0);
  ZrCommSendSocket sender;
  for (const char* dstAddr : {"", "abc", "127.0.0.1"}) {
    SCOPED_TRACE(dstAddr);
    ZrCommRequest request = zrtest::InformationReply();
    std::strcpy(request.dstAddr, dstAddr);
    ASSERT_EQ(sender.BroadcastSend(request), 0);
    // Receiving inside the loop takes each datagram off the queue, so it is compared with the
    // request of its own round.
    auto datagram = device.Receive(kArrivalWaitMs);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->destinationAddress, "255.255.255.255");
    EXPECT_EQ(datagram->bytes, zrtest::ComposedDatagram(request));
  }
}

TEST_F(Broadcast, ReachesAReceiveSocketOnTheDevicePort) {
  ZrCommRecvSocket device(kZrDevicePort);
  ZrCommSendSocket host;
  const ZrCommRequest request = zrtest::HeaderOnlyRequest("everyone");
  ASSERT_EQ(host.BroadcastSend(request), 0);

  ZrCommRequest received;
  ASSERT_EQ(device.Receive(received), 0);
  EXPECT_EQ(received.type, request.type);
  EXPECT_STREQ(received.field05, "everyone");
  // HeaderOnlyRequest does not set srcAddr; Receive is expected to report the sender's address
  // there.
  EXPECT_STREQ(received.srcAddr, "127.0.0.1");
}

TEST_F(Broadcast, ReplyToTheHostPortComesOutOfReceive) {
  zrtest::FakeDevice device;
  ASSERT_TRUE(device.Listening());
  // Opened before the device answers, because AnswerOne sends the reply to kHostPort and not to
  // the socket that asked.
  ZrCommRecvSocket host(kHostPort);
  ZrCommSendSocket sender;
  ZrCommRequest question;
  question.type = 6;
  ASSERT_EQ(sender.BroadcastSend(question), 0);

  const ZrCommRequest reply = zrtest::InformationReply();
  auto asked = device.AnswerOne(reply, kHostPort, kArrivalWaitMs);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->type, 6);

  ZrCommRequest received;
  ASSERT_EQ(host.Receive(received), 0);
  // Taking the reply through compose and parse leaves in the expectation what a datagram carries.
  // srcAddr is then set by hand to the address the reply comes from, before the two records are
  // compared.
  auto expected = zrtest::DecodedDatagram(zrtest::ComposedDatagram(reply));
  ASSERT_TRUE(expected);
  std::strcpy(expected->srcAddr, "127.0.0.1");
  EXPECT_TRUE(zrtest::SameRequest(*expected, received));
}

}  // namespace
