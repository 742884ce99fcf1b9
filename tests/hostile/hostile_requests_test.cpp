// Hostile requests against the device side: garbage, datagrams cut short,
// longer than a datagram may be, padded with channels, and a flood of them.
// The responder must hand each to its handler as refused, with a reason,
// and answer only the valid request.
#include <gtest/gtest.h>
#include <zrcomm/responder.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "datagrams.h"
#include "hostile_datagrams.h"
#include "loopback_namespace.h"
#include "plain_socket.h"

namespace {

using hostile::Bytes;

ZrCommRequest InformationRequest() {
  ZrCommRequest request;
  request.type = 6;
  return request;
}

struct Seen {
  int accepted = 0;
  std::vector<std::string> refusals;
};

class HostileRequests : public zrtest::LoopbackNamespaceTest {
 protected:
  // Runs a responder that answers every accepted information request with
  // the standard reply, sends it `requests` from a plain socket on port
  // 19998, and counts the replies that come back.
  int Exchange(const std::vector<Bytes>& requests, Seen* seen) {
    ZrResponderOptions options;
    options.replyPort = 19998;
    options.receiveBufferBytes = 64 << 20;
    const Bytes reply = zrtest::ComposedDatagram(zrtest::InformationReply());
    ZrResponder responder(
        [&](const ZrArrival& request, ZrResponder::Replies& replies) {
          if (request.outcome != ZrOutcome::kAccepted) {
            seen->refusals.push_back(request.reason);
            return;
          }
          ++seen->accepted;
          if (request.record.type == 6) replies.AddDatagram(in_addr{}, reply.data(), reply.size());
        },
        options);
    EXPECT_TRUE(responder.Open());

    zrtest::PlainSocket host;
    EXPECT_EQ(host.Bind(19998, false), 0);
    for (const Bytes& request : requests) EXPECT_TRUE(host.SendTo("127.0.0.1", 19999, request));
    // Every request is waiting: steps until the handler has seen them all.
    for (int round = 0; round < 200 && seen->accepted + seen->refusals.size() < requests.size();
         ++round) {
      EXPECT_TRUE(responder.Run(10));
    }
    int replies = 0;
    while (host.Receive(200)) ++replies;
    return replies;
  }
};

TEST_F(HostileRequests, OnlyTheValidRequestIsAnsweredAndEveryOtherIsRefusedWithItsReason) {
  const Bytes valid = zrtest::ComposedDatagram(InformationRequest());
  const Bytes magicOnly(valid.begin(), valid.begin() + 8);
  const Bytes cut(valid.begin(), valid.begin() + 20);
  const std::vector<Bytes> requests = {
      {'n', 'o', 't', ' ', 'z', 'r', 'c', 'o', 'm', 'm'},
      magicOnly,
      cut,
      hostile::Oversized(InformationRequest(), 40000),
      hostile::PaddedWithChannels(InformationRequest(), 32767),
      valid,
  };
  Seen seen;
  EXPECT_EQ(Exchange(requests, &seen), 1);
  EXPECT_EQ(seen.accepted, 1);
  ASSERT_EQ(seen.refusals.size(), 5u);
  const std::vector<std::string> causes = {"not the magic", "no presence check", "kErrField",
                                           "more than the 32768", "though type 6 has no channels"};
  for (size_t i = 0; i < causes.size(); ++i) {
    EXPECT_NE(seen.refusals[i].find(causes[i]), std::string::npos) << seen.refusals[i];
  }
}

TEST_F(HostileRequests, AFloodOfGarbageGetsNoAnswerAndTheValidRequestAfterItIsAnswered) {
  std::vector<Bytes> requests(5000, hostile::PaddedWithChannels(InformationRequest(), 1400));
  for (size_t i = 0; i < requests.size(); i += 2) requests[i][3] ^= 0xFF;  // no magic
  requests.push_back(zrtest::ComposedDatagram(InformationRequest()));
  Seen seen;
  EXPECT_EQ(Exchange(requests, &seen), 1);
  EXPECT_EQ(seen.accepted, 1);
  EXPECT_EQ(seen.refusals.size(), 5000u);
}

}  // namespace
