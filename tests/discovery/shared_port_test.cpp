// Endpoints of one process sharing the host port over loopback: each gets
// every datagram with what the holder itself learns of it, sends for
// itself, and one that stops reading loses only its own datagrams and is
// told how many.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zrcomm/endpoint.h>

#include <cerrno>
#include <string>
#include <vector>

#include "datagrams.h"
#include "loopback_namespace.h"
#include "plain_socket.h"
#include "transport_constants.h"

namespace {

using zrtest::ComposedDatagram;
using zrtest::kArrivalWaitMs;

class SharedPort : public zrtest::LoopbackNamespaceTest {};

constexpr uint16_t kPeerPort = 40002;

in_addr Loopback() {
  in_addr address{};
  inet_pton(AF_INET, "127.0.0.1", &address);
  return address;
}

// Everything an arrival tells, as one line, to compare endpoints by.
std::string Told(const ZrArrival& arrival) {
  return std::to_string(static_cast<int>(arrival.outcome)) + " from " +
         ZrAddressText(arrival.from.sin_addr) + ":" + std::to_string(ntohs(arrival.from.sin_port)) +
         " to " + ZrAddressText(arrival.to) + " on " + std::to_string(arrival.interfaceIndex) +
         "/" + arrival.interfaceName + " size " + std::to_string(arrival.size) +
         (arrival.truncated ? " truncated" : "") + " result " + std::to_string(arrival.result) +
         " reason " + arrival.reason + " name " +
         (arrival.outcome == ZrOutcome::kAccepted ? arrival.record.field05 : "");
}

// What arrives at the endpoint until `count` have or none comes in time.
std::vector<std::string> TakeAll(ZrEndpoint& endpoint, size_t count) {
  std::vector<std::string> told;
  ZrArrival arrival;
  while (told.size() < count && endpoint.ReceiveOne(kArrivalWaitMs, &arrival) &&
         arrival.outcome != ZrOutcome::kNothing) {
    told.push_back(Told(arrival));
  }
  return told;
}

TEST_F(SharedPort, EveryEndpointGetsEveryDatagramAsTheHolderDoes) {
  ZrEndpoint holder;
  ZrEndpoint first;
  ZrEndpoint second;
  ASSERT_TRUE(holder.Open());
  ASSERT_TRUE(first.Open());
  ASSERT_TRUE(second.Open());
  EXPECT_EQ(first.Port(), kZrHostPort);

  // Accepted, refused and cut short; to two of the host's addresses.
  const std::vector<unsigned char> accepted =
      ComposedDatagram(zrtest::HeaderOnlyRequest("every one"));
  const std::vector<unsigned char> refused = {'n', 'o', 't', ' ', 'o', 'n', 'e'};
  const std::vector<unsigned char> tooLong(40000, 0x5a);
  zrtest::PlainSocket peer;
  ASSERT_EQ(peer.Bind(kPeerPort, false), 0);
  ASSERT_TRUE(peer.SendTo("127.0.0.1", kZrHostPort, accepted));
  ASSERT_TRUE(peer.SendTo("127.0.0.2", kZrHostPort, accepted));
  ASSERT_TRUE(peer.SendTo("127.0.0.1", kZrHostPort, refused));
  ASSERT_TRUE(peer.SendTo("127.0.0.1", kZrHostPort, tooLong));

  const std::vector<std::string> held = TakeAll(holder, 4);
  ASSERT_EQ(held.size(), 4u);
  EXPECT_THAT(held[0], ::testing::HasSubstr("from 127.0.0.1:40002 to 127.0.0.1 on 1/lo size "));
  EXPECT_THAT(held[1], ::testing::HasSubstr(" to 127.0.0.2 "));
  EXPECT_THAT(held[3], ::testing::HasSubstr("size 40000 truncated"));
  EXPECT_EQ(TakeAll(first, 4), held);
  EXPECT_EQ(TakeAll(second, 4), held);
  ZrArrival more;
  ASSERT_TRUE(first.ReceiveOne(50, &more));
  EXPECT_EQ(more.outcome, ZrOutcome::kNothing) << "a datagram came twice";
  EXPECT_EQ(first.Dropped(), 0u);

  // Each sends by itself, and the peer hears it.
  for (ZrEndpoint* endpoint : {&holder, &first, &second}) {
    ASSERT_TRUE(endpoint->SendDatagram(accepted.data(), accepted.size(), Loopback(), kPeerPort));
    const auto heard = peer.Receive(kArrivalWaitMs);
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->bytes, accepted);
  }
}

TEST_F(SharedPort, AnEndpointThatStopsReadingLosesOnlyItsOwnAndIsToldHowMany) {
  ZrEndpoint holder;
  ZrEndpoint reading;
  ZrEndpoint stalled;
  ASSERT_TRUE(holder.Open());
  ASSERT_TRUE(reading.Open());
  ZrEndpointOptions little;
  little.receiveBufferBytes = 4096;
  ASSERT_TRUE(stalled.Open(little));

  constexpr size_t kBurst = 400;
  const std::vector<unsigned char> datagram = ComposedDatagram(zrtest::HeaderOnlyRequest("burst"));
  zrtest::PlainSocket peer;
  for (size_t i = 0; i < kBurst; ++i) ASSERT_TRUE(peer.SendTo("127.0.0.1", kZrHostPort, datagram));
  EXPECT_EQ(TakeAll(holder, kBurst).size(), kBurst);
  EXPECT_EQ(TakeAll(reading, kBurst).size(), kBurst);
  const size_t kept = TakeAll(stalled, kBurst).size();
  EXPECT_LT(kept, kBurst);
  EXPECT_GT(kept, 0u);
  // Drops are told with the next datagram that finds room.
  ASSERT_TRUE(peer.SendTo("127.0.0.1", kZrHostPort, datagram));
  EXPECT_EQ(TakeAll(stalled, 1).size(), 1u);
  EXPECT_EQ(stalled.Dropped(), kBurst - kept);
  EXPECT_EQ(reading.Dropped(), 0u);
  EXPECT_EQ(holder.Dropped(), 0u);
}

// A send that the far side refuses (an ICMP port unreachable, which comes
// after the send returned) is told to the endpoint that sent it, and only to
// it: the holder alone, the holder while another is joined (its relay reads
// the port then), and the joined one, whose sends leave from a socket of its
// own. Nothing else fails meanwhile: a datagram still reaches everyone.
TEST_F(SharedPort, EachEndpointIsToldOfItsOwnSendsThatFailedLate) {
  constexpr uint16_t kClosedPort = 40009;  // nothing listens on it in this namespace
  const std::vector<unsigned char> datagram = ComposedDatagram(zrtest::HeaderOnlyRequest("late"));
  const auto sendToNobody = [&](ZrEndpoint& endpoint) {
    ASSERT_TRUE(endpoint.SendDatagram(datagram.data(), datagram.size(), Loopback(), kClosedPort));
    ZrArrival arrival;
    const ZrStatus received = endpoint.ReceiveOne(100, &arrival);
    EXPECT_TRUE(received) << received.reason;
  };
  const auto lateErrors = [](ZrEndpoint& endpoint) {
    std::vector<std::string> told;
    for (const ZrStatus& status : endpoint.TakeLateSendErrors()) {
      told.push_back(std::to_string(status.detail) + " " + status.reason);
    }
    return told;
  };
  const std::string refused = std::to_string(ECONNREFUSED) +
                              " a datagram sent to 127.0.0.1:40009 was not delivered (ICMP type 3, "
                              "code 3): Connection refused";

  ZrEndpoint holder;
  ASSERT_TRUE(holder.Open());
  sendToNobody(holder);
  EXPECT_THAT(lateErrors(holder), ::testing::ElementsAre(refused)) << "holding alone";

  ZrEndpoint joined;
  ASSERT_TRUE(joined.Open());
  sendToNobody(holder);
  EXPECT_THAT(lateErrors(holder), ::testing::ElementsAre(refused)) << "holding, relaying";
  EXPECT_THAT(lateErrors(joined), ::testing::IsEmpty());
  sendToNobody(joined);
  EXPECT_THAT(lateErrors(joined), ::testing::ElementsAre(refused)) << "joined";
  EXPECT_THAT(lateErrors(holder), ::testing::IsEmpty());

  zrtest::PlainSocket peer;
  ASSERT_TRUE(peer.SendTo("127.0.0.1", kZrHostPort, datagram));
  EXPECT_EQ(TakeAll(holder, 1).size(), 1u);
  EXPECT_EQ(TakeAll(joined, 1).size(), 1u);
}

}  // namespace
