// The host endpoint on real sockets over loopback: what it tells of each
// datagram, how it judges it, how it takes many at once, how it binds and
// refuses to, and how it sends from a chosen source.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/discovery.h>
#include <zrcomm/endpoint.h>
#include <zrcomm/layouts.h>
#include <zrcomm/log.h>
#include <zrcomm/udppacket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "datagrams.h"
#include "descriptor_count.h"
#include "loopback_namespace.h"
#include "plain_socket.h"
#include "reason_matchers.h"
#include "support/record_assert.h"
#include "transport_constants.h"

namespace {

using ::testing::HasSubstr;
using zrtest::ComposedDatagram;
using zrtest::kArrivalWaitMs;

// Adds nothing to its base. Each test opens its own endpoints and peers as locals, so a socket
// lives no longer than the test, or the loop round, that made it.
class Endpoint : public zrtest::LoopbackNamespaceTest {};

constexpr uint16_t kPeerPort = 40001;

// Takes a dotted-quad literal and gives it in network byte order, the order in_addr holds, so the
// result goes straight into a send, a ZrRoute or a discovery's unicast list.
in_addr Address(const char* text) {
  in_addr address{};
  inet_pton(AF_INET, text, &address);
  return address;
}

// Port 0 leaves the choice to the system, so tests that pass it read the real port back with
// Port() before a peer can send to it.
ZrEndpointOptions OnPort(int port) {
  ZrEndpointOptions options;
  options.port = port;
  return options;
}

// What the core parser makes of a datagram: the result the endpoint must
// report for it.
int32_t CoreParseResult(const std::vector<unsigned char>& bytes) {
  // A new parser for each call keeps anything one datagram leaves in it from reaching the result
  // of the next.
  auto parser = std::make_unique<UDPUnpacket>();
  return parser->UDPUnpacketParse(bytes.data(), static_cast<int>(bytes.size()));
}

// The datagram's fields without its checksum field, which is the last.
std::vector<unsigned char> WithoutChecksum(std::vector<unsigned char> bytes) {
  // The checksum field takes three bytes: its id, the length 1 and the sum. The datagram must hold
  // at least those three, or the unsigned size wraps round. The vector comes by value, so the
  // caller's copy stays whole.
  bytes.resize(bytes.size() - 3);
  return bytes;
}

// Closes the datagram with the checksum field: the XOR of every byte after
// the magic.
std::vector<unsigned char> WithChecksum(std::vector<unsigned char> bytes) {
  // The sum covers the bytes already there and not the checksum field itself. If 23, 4, 0, 0, 0, 1
  // follow the magic, the sum is 23 ^ 4 ^ 1 = 18, and the field id, 1 and 18 are appended.
  unsigned char sum = 0;
  for (size_t i = kZrMagicSize; i < bytes.size(); ++i) sum ^= bytes[i];
  bytes.insert(bytes.end(), {static_cast<unsigned char>(kZrChecksumFieldId), 1, sum});
  return bytes;
}

// XOR with a value other than zero changes the byte whatever it was: 0x00 becomes 0x5a, and 0x5a
// becomes 0x00. The size stays the same, so a refusal comes from the content and not from a
// missing byte. `at` must be a valid index.
std::vector<unsigned char> Flipped(std::vector<unsigned char> bytes, size_t at) {
  bytes[at] ^= 0x5a;
  return bytes;
}

TEST_F(Endpoint, EachArrivalTellsSenderDestinationAndInterface) {
  ZrEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(OnPort(0))) << "cannot open";
  // Binding the peer fixes its source port, so the sender's port in each arrival can be compared
  // with 40001 instead of with whatever port the system would pick.
  zrtest::PlainSocket peer;
  ASSERT_EQ(peer.Bind(kPeerPort, false), 0);
  const std::vector<unsigned char> bytes = ComposedDatagram(zrtest::InformationReply());

  // All of 127.0.0.0/8 is local on loopback: each destination is one of ours.
  for (const char* destination : {"127.0.0.1", "127.0.0.2", "127.1.2.3"}) {
    SCOPED_TRACE(destination);
    ASSERT_TRUE(peer.SendTo(destination, endpoint.Port(), bytes));
    ZrArrival arrival;
    ASSERT_TRUE(endpoint.ReceiveOne(kArrivalWaitMs, &arrival));
    ASSERT_EQ(arrival.outcome, ZrOutcome::kAccepted) << arrival.reason;
    EXPECT_EQ(ZrAddressText(arrival.from.sin_addr), "127.0.0.1");
    // The socket address holds its port in network byte order and the constant is in host order,
    // hence ntohs.
    EXPECT_EQ(ntohs(arrival.from.sin_port), kPeerPort);
    EXPECT_EQ(ZrAddressText(arrival.to), destination);
    EXPECT_EQ(arrival.interfaceIndex, if_nametoindex("lo"));
    EXPECT_EQ(arrival.interfaceName, "lo");
    EXPECT_EQ(arrival.size, bytes.size());
    EXPECT_FALSE(arrival.truncated);
    // Stops the test here if there is no data, because the next check builds a vector from this
    // pointer.
    ASSERT_NE(arrival.data, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(arrival.data, arrival.data + arrival.size), bytes);
  }
}

TEST_F(Endpoint, NothingArrivesWithinAMillisecond) {
  ZrEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(OnPort(0)));
  ZrArrival arrivals[4];
  // A wait that runs out and a plain poll with 0 must end alike: a good status with a count of 0.
  // Silence is not an error.
  for (int waitMs : {1, 0}) {
    const ZrReceived received = endpoint.Receive(waitMs, arrivals, 4);
    EXPECT_TRUE(received) << received.status.reason;
    EXPECT_EQ(received.count, 0);
  }
  ZrArrival one;
  // The outcome is set to something else first, so the check below proves that ReceiveOne writes
  // kNothing even when no datagram came.
  one.outcome = ZrOutcome::kAccepted;
  EXPECT_TRUE(endpoint.ReceiveOne(1, &one));
  EXPECT_EQ(one.outcome, ZrOutcome::kNothing);
}

TEST_F(Endpoint, TheCodecJudgesEachDatagramAndARefusalSaysWhy) {
  const std::vector<unsigned char> information = ComposedDatagram(zrtest::InformationReply());
  // Field 23 belongs to a channel, and type 6 has no channels.
  std::vector<unsigned char> foreign = WithoutChecksum(information);
  // The added field is the id 23, the length 4 and four value bytes. The old checksum had to come
  // off first, since the checksum field is the last one; WithChecksum closes the datagram again so
  // that only the foreign field is wrong with it.
  foreign.insert(foreign.end(), {23, 4, 0, 0, 0, 1});
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* named;  // a word of the reason, beyond the result's name and meaning
  };
  // An empty `named` marks a case the codec itself refuses; its expected result is taken from the
  // core parser and not written out here. The empty row sends a UDP datagram with no payload,
  // which still has to count as an arrival, of size 0.
  const Case cases[] = {
      {"wrong magic", Flipped(information, 0), ""},
      {"checksum off", Flipped(information, information.size() - 1), ""},
      {"cut short", std::vector<unsigned char>(information.begin(), information.end() - 10), ""},
      {"magic alone", std::vector<unsigned char>(kZrMagic, kZrMagic + kZrMagicSize), ""},
      {"empty", {}, ""},
      {"channel field in a type without channels", WithChecksum(foreign), "field 23"},
  };
  // Checks the test's own tools: taking the checksum off and putting it back must give the same
  // bytes. Otherwise the last case could be refused for a bad checksum and prove nothing about
  // channel fields.
  ASSERT_EQ(WithChecksum(WithoutChecksum(information)), information)
      << "this test closes datagrams unlike the codec";

  ZrEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(OnPort(0)));
  zrtest::PlainSocket peer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(peer.SendTo("127.0.0.1", endpoint.Port(), c.bytes));
    ZrArrival arrival;
    ASSERT_TRUE(endpoint.ReceiveOne(kArrivalWaitMs, &arrival));
    EXPECT_EQ(arrival.outcome, ZrOutcome::kRefused);
    EXPECT_EQ(arrival.size, c.bytes.size());
    // The two kinds of refusal part here. The endpoint's own check leaves the codec's result at 0
    // and sets kForeignChannels; the codec's refusals, below, carry the parser's result and
    // kCodec.
    if (*c.named != '\0') {
      // Refused before the parse, by a look at its field ids.
      EXPECT_EQ(arrival.result, 0);
      EXPECT_EQ(arrival.refusal, ZrRefusal::kForeignChannels);
      EXPECT_STREQ(ZrRefusalName(arrival), "channel fields in a type without channels");
      EXPECT_THAT(arrival.reason, HasSubstr(c.named));
      continue;
    }
    const int32_t expected = CoreParseResult(c.bytes);
    // Guards the case itself: if the parser took these bytes, the comparisons below would be
    // looking for the name of a success in a refusal.
    ASSERT_NE(expected, kOk) << "the core parser accepts this case";
    EXPECT_EQ(arrival.refusal, ZrRefusal::kCodec);
    EXPECT_STREQ(ZrRefusalName(arrival), ZrResultName(expected));
    EXPECT_EQ(arrival.result, expected);
    EXPECT_THAT(arrival.reason, HasSubstr(ZrResultName(expected)));
    EXPECT_THAT(arrival.reason, HasSubstr(ZrParseResultText(expected)));
  }

  // The same channel field is decoded when the endpoint is asked to keep it.
  ZrEndpointOptions keeping = OnPort(0);
  // Only this option differs from the endpoint above, and the bytes are the ones refused there.
  // The check asks that the result equal the core parser's for them, whatever that is, and not
  // that it be kOk.
  keeping.keepForeignChannels = true;
  ZrEndpoint lenient;
  ASSERT_TRUE(lenient.Open(keeping));
  ASSERT_TRUE(peer.SendTo("127.0.0.1", lenient.Port(), WithChecksum(foreign)));
  ZrArrival arrival;
  ASSERT_TRUE(lenient.ReceiveOne(kArrivalWaitMs, &arrival));
  EXPECT_EQ(arrival.result, CoreParseResult(WithChecksum(foreign)));
}

// Asked for some types, the endpoint decodes only those; any other framed
// datagram is judged by its type field alone, channels and all.
TEST_F(Endpoint, OnlyTheTypesAskedForAreDecoded) {
  ZrCommRequest configuration;
  configuration.type = 12;
  configuration.channelCount = 3;
  // Gives the three channels the values 1, 2 and 3, so the datagram really holds channel fields
  // the endpoint could decode.
  for (int32_t key = 0; key < 3; ++key) configuration.channels[key].field23 = key + 1;
  const std::vector<unsigned char> information = ComposedDatagram(zrtest::InformationReply());
  const std::vector<int32_t> answers{6, 18};
  const std::vector<int32_t> none;
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    // Null asks for every type, while a list that is there but empty asks for none. The last two
    // rows depend on that difference.
    const std::vector<int32_t>* types;
    ZrOutcome outcome;
    ZrRefusal refusal;
    // The type expected in the arrival. It is filled in even when the datagram is not decoded, as
    // with 12 for the unwanted configuration, and stays 0 when the magic is wrong.
    int32_t type;
  };
  const Case cases[] = {
      {"an answer", information, &answers, ZrOutcome::kAccepted, ZrRefusal::kNone, 6},
      {"a configuration with channels", ComposedDatagram(configuration), &answers,
       ZrOutcome::kNotAsked, ZrRefusal::kTypeNotAsked, 12},
      {"no magic, left to the codec", Flipped(information, 0), &answers, ZrOutcome::kRefused,
       ZrRefusal::kCodec, 0},
      {"an answer when nothing is asked for", information, &none, ZrOutcome::kNotAsked,
       ZrRefusal::kTypeNotAsked, 6},
      {"a configuration when every type is", ComposedDatagram(configuration), nullptr,
       ZrOutcome::kAccepted, ZrRefusal::kNone, 12},
  };
  ZrEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(OnPort(0)));
  zrtest::PlainSocket peer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(peer.SendTo("127.0.0.1", endpoint.Port(), c.bytes));
    ZrArrival arrival;
    ASSERT_EQ(endpoint.Receive(kArrivalWaitMs, &arrival, 1, c.types).count, 1);
    EXPECT_EQ(arrival.outcome, c.outcome);
    EXPECT_EQ(arrival.refusal, c.refusal);
    EXPECT_EQ(arrival.type, c.type);
    if (c.outcome == ZrOutcome::kNotAsked) {
      EXPECT_THAT(arrival.reason, HasSubstr("type " + std::to_string(c.type)));
      EXPECT_STREQ(ZrRefusalName(arrival), "a type not asked for");
      // The configuration was sent with three channels, so an empty channel list shows that the
      // record was left alone and not filled and then ignored.
      EXPECT_TRUE(arrival.record.channels.empty()) << "decoded although not asked for";
    }
    if (c.outcome == ZrOutcome::kAccepted) {
      EXPECT_EQ(arrival.record.type, c.type);
    }
  }
}

// What the endpoint tells of a datagram's judgement.
struct Judgement {
  ZrOutcome outcome;
  ZrRefusal refusal;
  int32_t result, type;
  std::string reason;
  // The reason takes part in the comparison, so text that slipped over from a neighbouring
  // datagram in the batch counts as a difference even when all the codes agree.
  bool operator==(const Judgement& other) const {
    return outcome == other.outcome && refusal == other.refusal && result == other.result &&
           type == other.type && reason == other.reason;
  }
};

// Lets a failed comparison print the fields in words; without it the test library would fall back
// to dumping raw bytes. The enums are cast because scoped enums have no stream output of their
// own.
std::ostream& operator<<(std::ostream& out, const Judgement& j) {
  return out << "outcome " << static_cast<int>(j.outcome) << ", refusal "
             << static_cast<int>(j.refusal) << ", result " << j.result << ", type " << j.type
             << ", reason \"" << j.reason << "\"";
}

// Copies the reason into a string of its own, so a judgement can still be compared once the
// arrival it came from is gone or used again.
Judgement JudgementOf(const ZrArrival& arrival) {
  return {arrival.outcome, arrival.refusal, arrival.result, arrival.type, arrival.reason};
}

// A batch is judged a few datagrams at a time: each datagram's judgement
// is the one it gets alone, whatever comes before or after it.
TEST_F(Endpoint, EachDatagramOfABatchIsJudgedAsItIsAlone) {
  const std::vector<unsigned char> information = ComposedDatagram(zrtest::InformationReply());
  std::vector<unsigned char> foreign = WithoutChecksum(information);
  foreign.insert(foreign.end(), {23, 4, 0, 0, 0, 1});
  ZrCommRequest configuration;
  configuration.type = 12;
  configuration.channelCount = 2;
  for (int32_t key = 0; key < 2; ++key) configuration.channels[key].field23 = key + 1;
  // A kind is known by its index here; `order` and `alone` both refer to it by that number. The
  // list mixes datagrams that decode with ones refused by different checks.
  const std::vector<std::vector<unsigned char>> kinds = {
      information,
      WithChecksum(foreign),
      ComposedDatagram(configuration),
      Flipped(information, information.size() - 1),
      std::vector<unsigned char>(information.begin(), information.end() - 10),
  };
  // Every kind before and after every other, and one more: an odd count.
  std::vector<size_t> order;
  // Five kinds make 25 ordered pairs, so 50 entries, beginning 0,0, 0,1, 0,2. With the one pushed
  // after the loops the batch has 51 datagrams.
  for (size_t first = 0; first < kinds.size(); ++first) {
    for (size_t second = 0; second < kinds.size(); ++second)
      order.insert(order.end(), {first, second});
  }
  order.push_back(0);
  const std::vector<int32_t> answers{6};
  // The cast gives both elements of the list one type; a bare nullptr beside a pointer would not
  // compile here. In the second round only type 6 is asked for, so the configuration of type 12 is
  // judged without being decoded.
  for (const std::vector<int32_t>* types :
       {static_cast<const std::vector<int32_t>*>(nullptr), &answers}) {
    SCOPED_TRACE(types == nullptr ? "every type" : "answers only");
    ZrEndpointOptions options = OnPort(0);
    // Room for 4 MiB, so that the whole batch can wait in the socket. UDP drops what does not fit
    // without telling the sender, and the exact counts below would then fail.
    options.receiveBufferBytes = 4 << 20;
    ZrEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(options));
    zrtest::PlainSocket peer;
    std::vector<Judgement> alone;
    // Makes the yardstick: each kind is sent and received by itself, so alone[k] is the judgement
    // of kind k with no neighbours and with the same list of types as the batch.
    for (const std::vector<unsigned char>& kind : kinds) {
      ASSERT_TRUE(peer.SendTo("127.0.0.1", endpoint.Port(), kind));
      ZrArrival arrival;
      ASSERT_EQ(endpoint.Receive(kArrivalWaitMs, &arrival, 1, types).count, 1);
      alone.push_back(JudgementOf(arrival));
    }
    // A failed assertion inside the lambda leaves only the lambda. The test goes on to the
    // receive, where the count then falls short of the batch.
    const auto sendAll = [&] {
      for (const size_t kind : order)
        ASSERT_TRUE(peer.SendTo("127.0.0.1", endpoint.Port(), kinds[kind]));
    };
    // All the datagrams are sent before the receive starts, so that one call finds them waiting
    // together and has to judge them as a batch.
    sendAll();
    std::vector<ZrArrival> arrivals(order.size());
    ASSERT_EQ(
        endpoint.Receive(kArrivalWaitMs, arrivals.data(), static_cast<int>(order.size()), types)
            .count,
        static_cast<int>(order.size()));
    for (size_t i = 0; i < order.size(); ++i)
      EXPECT_EQ(JudgementOf(arrivals[i]), alone[order[i]]) << i;
    sendAll();
    std::vector<Judgement> each;
    // The same batch goes through the callback route and is held to the same yardstick, so the two
    // ways of receiving cannot drift apart in how they judge.
    ASSERT_EQ(
        endpoint
            .ReceiveEach(
                kArrivalWaitMs, static_cast<int>(order.size()),
                [&each](const ZrArrival& arrival) { each.push_back(JudgementOf(arrival)); }, types)
            .count,
        static_cast<int>(order.size()));
    // The count returned and the number of callbacks are separate facts. This checks the second,
    // and keeps the loop below within `each`.
    ASSERT_EQ(each.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(each[i], alone[order[i]]) << i;
  }
}

// Holds copies of the texts, so the lines can be read after the log handler has returned.
struct LoggedLine {
  std::string source, function, message;
};

// `lines` is the pointer given to ZrSetLogHandler along with this function. It must point to a
// vector of LoggedLine, for the cast cannot check it.
void KeepLine(void* lines, const ZrLogLine& line) {
  static_cast<std::vector<LoggedLine>*>(lines)->push_back(
      LoggedLine{line.source, line.function, line.message});
}

// Every datagram sent by `peer`, received: the refused ones still carry the
// codec's lines in their reasons.
void ReceiveAll(ZrEndpoint& endpoint, size_t count) {
  std::vector<ZrArrival> arrivals(64);
  // A call may bring fewer than are waiting, so the count is built up over calls: 301 datagrams
  // with room for 64 take at least five.
  for (size_t got = 0; got < count;) {
    const int n = endpoint.Receive(kArrivalWaitMs, arrivals.data(), 64).count;
    // Without this stop, a lost datagram would keep the loop turning for ever. It leaves this
    // function only; the caller carries on with its own checks.
    ASSERT_GT(n, 0) << "received " << got << " of " << count;
    for (int i = 0; i < n; ++i) {
      if (arrivals[static_cast<size_t>(i)].result == kErrChecksum) {
        EXPECT_THAT(arrivals[static_cast<size_t>(i)].reason, HasSubstr("Invalid checksum"));
      }
    }
    got += static_cast<size_t>(n);
  }
}

// A flood of refused datagrams is no flood of log lines: the first of each
// kind at once, the rest counted in one line when the interval is over (here
// at the close), and none of the codec's own lines; with 0, nothing at all.
TEST_F(Endpoint, RefusalsAreLoggedOncePerKindThenCounted) {
  const std::vector<unsigned char> information = ComposedDatagram(zrtest::InformationReply());
  std::vector<LoggedLine> lines;
  ZrSetLogHandler(&KeepLine, &lines);
  // A minute is far longer than this test should take, so the interval does not run out by itself
  // and the counting lines come from Close. The 0 round sends the same flood and expects silence.
  for (const int interval : {60000, 0}) {
    SCOPED_TRACE(interval);
    lines.clear();
    ZrEndpointOptions options = OnPort(0);
    options.refusalLogMs = interval;
    ZrEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(options));
    zrtest::PlainSocket peer;
    // 200 datagrams with a wrong checksum, then 100 with a wrong magic and one good one make the
    // 301 received below. The first of each bad kind is logged at once, which leaves 199 and 99 to
    // be counted; the good one adds no line.
    for (int i = 0; i < 200; ++i)
      ASSERT_TRUE(
          peer.SendTo("127.0.0.1", endpoint.Port(), Flipped(information, information.size() - 1)));
    for (int i = 0; i < 100; ++i)
      ASSERT_TRUE(peer.SendTo("127.0.0.1", endpoint.Port(), Flipped(information, 0)));
    ASSERT_TRUE(peer.SendTo("127.0.0.1", endpoint.Port(), information));
    ReceiveAll(endpoint, 301);
    // Taken before Close, so the two lines written at once can be told from the two that closing
    // adds.
    const size_t whileOpen = lines.size();
    endpoint.Close();
    std::vector<std::string> messages;
    for (const LoggedLine& line : lines) {
      EXPECT_EQ(line.source, "endpoint") << line.message;
      EXPECT_EQ(line.function, "Receive");
      messages.push_back(line.message);
    }
    if (interval == 0) {
      // The message is built only when the check fails, and then there is a first element, so
      // front() is never called on an empty vector.
      EXPECT_TRUE(messages.empty()) << messages.front();
      continue;
    }
    ASSERT_EQ(messages.size(), 4u);
    // Of the four lines, two came while the endpoint was open. The first refusals stand in order
    // of arrival, and the counts follow in the same order, checksum before type.
    EXPECT_EQ(whileOpen, 2u);
    EXPECT_THAT(messages[0], testing::StartsWith("Refused a datagram from 127.0.0.1:"));
    EXPECT_THAT(messages[0], HasSubstr("kErrChecksum (8)"));
    // A wrong first byte of the magic comes out of the codec as kErrType, which is why the second
    // kind goes by that name.
    EXPECT_THAT(messages[1], HasSubstr("kErrType (4)"));
    EXPECT_THAT(messages[2], testing::StartsWith("Refused 199 more datagrams (kErrChecksum) in "));
    EXPECT_THAT(messages[3], testing::StartsWith("Refused 99 more datagrams (kErrType) in "));
  }
  ZrSetLogHandler(nullptr, nullptr);
}

// Send errors that UDP would drop silently: a datagram that the link's full
// queue drops fails its send with ENOBUFS, and one that the far side
// refuses (an ICMP port unreachable, which comes after the send returned)
// is reported by TakeLateSendErrors, to a discovery's onSendFailed too;
// neither makes a later receive or send fail.
TEST_F(Endpoint, SendErrorsTheSystemReportsAreNotLost) {
  constexpr int kClosedPort = 40009;  // nothing listens on it in this namespace
  const std::vector<unsigned char> information = ComposedDatagram(zrtest::InformationReply());
  ZrEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(OnPort(0)));

  // This send succeeds although nothing listens: the refusal can only come back as an ICMP message
  // afterwards.
  ASSERT_TRUE(endpoint.SendDatagram(information.data(), information.size(), Address("127.0.0.1"),
                                    kClosedPort));
  ZrArrival arrival;
  // Receiving between the send and the question for late errors puts the pending error in the way
  // of a receive, which must still end with a good status and no datagram.
  const ZrReceived received = endpoint.Receive(100, &arrival, 1);
  EXPECT_EQ(received.count, 0);
  EXPECT_TRUE(received) << received.status.reason;
  // Taking the errors also empties the list, as the second call below checks. The status carries
  // the errno in `detail` and names the address and port the datagram was meant for.
  std::vector<ZrStatus> late = endpoint.TakeLateSendErrors();
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].detail, ECONNREFUSED);
  EXPECT_THAT(late[0].reason, HasSubstr("a datagram sent to 127.0.0.1:40009 was not delivered"));
  EXPECT_TRUE(endpoint.TakeLateSendErrors().empty()) << "reported twice";

  // No broadcast, one unicast address and no retries leave a single request to send, so exactly
  // one failure can be expected. The 300 ms give the ICMP answer time to come back before the run
  // ends.
  ZrDiscoveryOptions options;
  options.broadcast = false;
  options.unicast = {Address("127.0.0.1")};
  options.devicePort = kClosedPort;
  options.timeoutMs = 300;
  options.retry.retries = 0;
  std::vector<std::string> failed;
  options.onSendFailed = [&failed](const ZrStatus& status) { failed.push_back(status.reason); };
  ZrDiscovery discovery(endpoint, options);
  // The run itself succeeds: a target that cannot be reached goes to onSendFailed and does not
  // fail the discovery.
  EXPECT_TRUE(discovery.Run());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_THAT(failed[0], HasSubstr("127.0.0.1:40009 was not delivered (ICMP type 3, code 3)"));

  // A link whose queue holds nothing drops every datagram.
  ASSERT_EQ(std::system("ip link add zfull type veth peer name zfullpeer &&"
                        " ip addr add 198.18.7.1/24 dev zfull && ip link set zfull up &&"
                        " ip link set zfullpeer up &&"
                        " tc qdisc replace dev zfull root pfifo limit 0"),
            0);
  const ZrStatus dropped =
      endpoint.SendDatagram(information.data(), information.size(), Address("198.18.7.255"),
                            kZrDevicePort, ZrRoute{Address("198.18.7.1"), if_nametoindex("zfull")});
  EXPECT_EQ(dropped.detail, ENOBUFS) << dropped.reason;
  EXPECT_THAT(dropped.reason, HasSubstr("cannot send to 198.18.7.255:19999 on zfull"));
}

TEST_F(Endpoint, AnAcceptedDatagramCarriesTheRecordTheCoreDecodes) {
  ZrEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(OnPort(0)));
  zrtest::PlainSocket peer;
  const std::vector<unsigned char> bytes = ComposedDatagram(zrtest::InformationReply());
  ASSERT_TRUE(peer.SendTo("127.0.0.1", endpoint.Port(), bytes));
  ZrArrival arrival;
  ASSERT_TRUE(endpoint.ReceiveOne(kArrivalWaitMs, &arrival));
  ASSERT_EQ(arrival.outcome, ZrOutcome::kAccepted) << arrival.reason;
  EXPECT_EQ(arrival.result, kOk);
  EXPECT_TRUE(arrival.reason.empty()) << arrival.reason;
  // Decodes the same bytes again without the endpoint, so the record in the arrival is compared as
  // a whole and not by a few chosen fields.
  auto decoded = zrtest::DecodedDatagram(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(zrtest::SameRequest(*decoded, arrival.record));
}

TEST_F(Endpoint, OneReceiveTakesEveryWaitingDatagramUpToTheBatchAndTheRoomGiven) {
  constexpr int kSent = 100;
  struct Case {
    const char* name;
    int batch;  // of the options
    int max;    // room given to Receive
    int taken;  // by the first Receive
  };
  // The first call takes the smallest of the number waiting, the batch and the room: min(100, 128,
  // 128) = 100, min(100, 16, 128) = 16 and min(100, 128, 10) = 10.
  const Case cases[] = {
      {"all at once", 128, 128, kSent},
      {"the batch caps it", 16, 128, 16},
      {"the room caps it", 128, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZrEndpointOptions options = OnPort(0);
    options.batch = c.batch;
    options.receiveBufferBytes = 4 << 20;
    ZrEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(options));
    zrtest::PlainSocket peer;
    for (int i = 0; i < kSent; ++i) {
      // The number in the name gives each datagram its place, so the last loop can show that none
      // was lost, doubled or moved.
      const std::string name = "n" + std::to_string(i);
      ASSERT_TRUE(peer.SendTo("127.0.0.1", endpoint.Port(),
                              ComposedDatagram(zrtest::HeaderOnlyRequest(name.c_str()))));
    }
    std::vector<ZrArrival> arrivals(static_cast<size_t>(c.max));
    std::vector<std::string> names;
    int first = -1;
    // Each call must bring at least one datagram, so kSent calls are enough. With a batch of 16 it
    // takes at least seven: six times 16 makes 96, and the last four follow.
    for (int call = 0; call < kSent && static_cast<int>(names.size()) < kSent; ++call) {
      const int count = endpoint.Receive(kArrivalWaitMs, arrivals.data(), c.max).count;
      ASSERT_GT(count, 0) << "after " << names.size() << " datagrams";
      // Only the first call has all 100 waiting, so it alone shows the cap; the last call may find
      // fewer left than it could take.
      if (first < 0) first = count;
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ(arrivals[i].outcome, ZrOutcome::kAccepted) << arrivals[i].reason;
        names.push_back(arrivals[i].record.field05);
      }
    }
    EXPECT_EQ(first, c.taken);
    ASSERT_EQ(names.size(), static_cast<size_t>(kSent));
    for (int i = 0; i < kSent; ++i) EXPECT_EQ(names[i], "n" + std::to_string(i));
  }
}

TEST_F(Endpoint, ReceiveEachHandsOutEveryWaitingDatagramInOrderUpToTheBatchAndTheMax) {
  constexpr int kSent = 200;
  struct Case {
    const char* name;
    int batch;  // of the options
    int max;    // asked of ReceiveEach
    int taken;  // by the first call
  };
  // The first call hands out the smallest of the number waiting, the batch and the max: 200, 100,
  // 130 and 8. At 8 a time, all 200 need at least 25 calls.
  const Case cases[] = {
      {"more than one system call's worth", 1024, 1024, kSent},
      {"the batch caps it", 100, 1024, 100},
      {"the max caps it", 1024, 130, 130},
      {"a batch smaller than a step", 8, 1024, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZrEndpointOptions options = OnPort(0);
    options.batch = c.batch;
    options.receiveBufferBytes = 4 << 20;
    ZrEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(options));
    zrtest::PlainSocket peer;
    for (int i = 0; i < kSent; ++i) {
      const std::string name = "n" + std::to_string(i);
      std::vector<unsigned char> datagram =
          ComposedDatagram(zrtest::HeaderOnlyRequest(name.c_str()));
      // Spoils the numbers 3, 10, 17 and so on up to 199, which is 29 of the 200, so refused
      // datagrams lie scattered among good ones. The last byte is the sum itself, and the XOR with
      // 0xff is sure to change it.
      if (i % 7 == 3) datagram.back() ^= 0xff;  // its checksum no longer matches
      ASSERT_TRUE(peer.SendTo("127.0.0.1", endpoint.Port(), datagram));
    }
    std::vector<std::string> seen;  // the name, or "refused"
    int first = -1;
    for (int call = 0; call < kSent && static_cast<int>(seen.size()) < kSent; ++call) {
      const ZrReceived received =
          endpoint.ReceiveEach(kArrivalWaitMs, c.max, [&seen](const ZrArrival& arrival) {
            // The outcome and the pointer must agree: an accepted datagram has a decoded record
            // and a refused one has none. Any other pairing falls through to the last branch. The
            // name is copied inside the callback, so `decoded` is not needed after it.
            if (arrival.outcome == ZrOutcome::kAccepted && arrival.decoded != nullptr) {
              seen.push_back(arrival.decoded->field05);
            } else if (arrival.outcome == ZrOutcome::kRefused && arrival.decoded == nullptr) {
              seen.push_back("refused");
            } else {
              seen.push_back("unexpected: " + arrival.reason);
            }
          });
      ASSERT_TRUE(received) << received.status.reason;
      ASSERT_GT(received.count, 0) << "after " << seen.size() << " datagrams";
      if (first < 0) first = received.count;
    }
    EXPECT_EQ(first, c.taken);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kSent));
    for (int i = 0; i < kSent; ++i) {
      // A refused datagram keeps its place in the sequence, so the names after it do not shift.
      EXPECT_EQ(seen[i], i % 7 == 3 ? "refused" : "n" + std::to_string(i)) << i;
    }
  }
}

TEST_F(Endpoint, ADatagramLongerThanAnyMayBeIsRefusedAsTruncated) {
  struct Case {
    size_t size;
    bool truncated;
  };
  // 32768 is the largest size taken and 32769 the smallest refused; 60000 lies well past the limit
  // yet still fits in one UDP datagram.
  const Case cases[] = {{32768, false}, {32769, true}, {60000, true}};
  ZrEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(OnPort(0)));
  zrtest::PlainSocket peer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // A whole datagram padded with zero bytes, which the parser steps over:
    // its first 32768 bytes are accepted, so only the length can refuse it.
    std::vector<unsigned char> bytes = ComposedDatagram(zrtest::InformationReply());
    bytes.resize(c.size, 0);
    ASSERT_EQ(CoreParseResult({bytes.begin(), bytes.begin() + 32768}), kOk);
    ASSERT_TRUE(peer.SendTo("127.0.0.1", endpoint.Port(), bytes));
    ZrArrival arrival;
    ASSERT_TRUE(endpoint.ReceiveOne(kArrivalWaitMs, &arrival));
    // The size is the length the datagram had when sent, even where part of it was cut off, so the
    // reason can name both it and the limit.
    EXPECT_EQ(arrival.size, c.size);
    EXPECT_EQ(arrival.truncated, c.truncated);
    if (c.truncated) {
      EXPECT_EQ(arrival.outcome, ZrOutcome::kRefused);
      EXPECT_THAT(arrival.reason, zrtest::NamesNumber(std::to_string(c.size)));
      EXPECT_THAT(arrival.reason, zrtest::NamesNumber("32768"));
    } else {
      EXPECT_EQ(arrival.outcome, ZrOutcome::kAccepted) << arrival.reason;
    }
  }
}

TEST_F(Endpoint, PortZeroGetsAFreePortOfItsOwn) {
  ZrEndpoint first;
  ZrEndpoint second;
  ASSERT_TRUE(first.Open(OnPort(0)));
  ASSERT_TRUE(second.Open(OnPort(0)));
  EXPECT_NE(first.Port(), 0);
  EXPECT_NE(second.Port(), 0);
  EXPECT_NE(first.Port(), second.Port());
  EXPECT_NE(first.Port(), kZrHostPort);
  zrtest::PlainSocket peer;
  ASSERT_TRUE(peer.SendTo("127.0.0.1", second.Port(),
                          ComposedDatagram(zrtest::HeaderOnlyRequest("to the second"))));
  ZrArrival arrival;
  ASSERT_TRUE(second.ReceiveOne(kArrivalWaitMs, &arrival));
  EXPECT_STREQ(arrival.record.field05, "to the second");
  // The call succeeds and finds nothing, which shows that the datagram went to the second port
  // alone.
  ASSERT_TRUE(first.ReceiveOne(1, &arrival));
  EXPECT_EQ(arrival.outcome, ZrOutcome::kNothing);
}

// A moved endpoint keeps its socket, port and observer; the one moved from
// is closed, refuses as a closed endpoint does, and opens again.
TEST_F(Endpoint, AMovedEndpointKeepsItsPortAndTheOneMovedFromIsClosed) {
  ZrEndpoint original;
  ASSERT_TRUE(original.Open(OnPort(0)));
  // Counts the packets seen through the observer set on the first endpoint. That observer has to
  // survive both the move construction and the move assignment below.
  int observed = 0;
  original.SetObserver([&observed](const ZrPacketEvent&) { ++observed; });
  const uint16_t port = original.Port();
  const int descriptor = original.Descriptor();

  ZrEndpoint moved(std::move(original));
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_EQ(moved.Port(), port);
  EXPECT_EQ(moved.Descriptor(), descriptor);
  // Opened first so that the assignment lands on an endpoint with a socket and port of its own,
  // which must give way to those moved in.
  ZrEndpoint assigned;
  ASSERT_TRUE(assigned.Open(OnPort(0)));
  assigned = std::move(moved);
  EXPECT_EQ(assigned.Port(), port);

  zrtest::PlainSocket peer;
  ASSERT_TRUE(
      peer.SendTo("127.0.0.1", port, ComposedDatagram(zrtest::HeaderOnlyRequest("to the moved"))));
  ZrArrival arrival;
  ASSERT_TRUE(assigned.ReceiveOne(kArrivalWaitMs, &arrival));
  EXPECT_STREQ(arrival.record.field05, "to the moved");
  // The one event is the arrival just received; the peer's send goes through a plain socket, which
  // the observer does not watch.
  EXPECT_EQ(observed, 1) << "the observer did not move with the endpoint";

  // Both endpoints moved from are used again on purpose: the test holds them to the state of a
  // closed endpoint, with descriptor -1, port 0 and kClosed from both receive and send.
  for (ZrEndpoint* left : {&original, &moved}) {
    EXPECT_FALSE(left->IsOpen());
    EXPECT_EQ(left->Descriptor(), -1);
    EXPECT_EQ(left->Port(), 0);
    const ZrReceived received = left->Receive(0, &arrival, 1);
    EXPECT_EQ(received.count, 0);
    EXPECT_EQ(received.status.code, ZrErrc::kClosed);
    EXPECT_EQ(left->Send(zrtest::HeaderOnlyRequest("x"), Address("127.0.0.1"), port).code,
              ZrErrc::kClosed);
    EXPECT_TRUE(left->TakeLateSendErrors().empty());
  }
  ASSERT_TRUE(original.Open(OnPort(0)));
  EXPECT_TRUE(original.IsOpen());
  // `assigned` still holds the old port, so a new socket that asks for a free one must be given
  // another.
  EXPECT_NE(original.Port(), port);
}

TEST_F(Endpoint, ASecondEndpointOnThePortIsRefusedUnlessBothShareIt) {
  struct Case {
    bool firstShares;
    bool secondShares;
  };
  // Sharing takes the consent of both sides, so three of the four pairs must fail. Both endpoints
  // end with the round, and the port has to be free again for the next first.Open.
  const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("first ") + (c.firstShares ? "shares" : "does not") + ", second " +
                 (c.secondShares ? "shares" : "does not"));
    ZrEndpointOptions options;  // the host port
    options.sharePort = c.firstShares;
    ZrEndpoint first;
    ASSERT_TRUE(first.Open(options));
    EXPECT_EQ(first.Port(), kZrHostPort);
    options.sharePort = c.secondShares;
    ZrEndpoint second;
    const ZrStatus status = second.Open(options);
    if (c.firstShares && c.secondShares) {
      EXPECT_TRUE(status.ok()) << status.reason;
      EXPECT_EQ(second.Port(), kZrHostPort);
      continue;
    }
    // Besides the endpoint's own code, `detail` keeps the system's errno, and the reason names the
    // port that was taken.
    EXPECT_EQ(status.code, ZrErrc::kAddressInUse);
    EXPECT_EQ(status.detail, EADDRINUSE);
    EXPECT_THAT(status.reason, HasSubstr("19998"));
    EXPECT_THAT(status.reason, HasSubstr("in use"));
    EXPECT_FALSE(second.IsOpen());
  }
}

TEST_F(Endpoint, TheReceiveBufferReportedIsTheOneTheSystemGranted) {
  for (int asked : {0, 4096, 1 << 20, 8 << 20}) {
    SCOPED_TRACE(asked);
    ZrEndpointOptions options = OnPort(0);
    options.receiveBufferBytes = asked;
    ZrEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(options));
    // The figure comes from the kernel through the endpoint's descriptor. Linux doubles a size set
    // with SO_RCVBUF, so 1 MiB set that way reads back as 2 MiB; hence the report must equal the
    // system's figure and only reach the size asked for.
    int granted = 0;
    socklen_t size = sizeof granted;
    ASSERT_EQ(getsockopt(endpoint.Descriptor(), SOL_SOCKET, SO_RCVBUF, &granted, &size), 0);
    EXPECT_EQ(endpoint.ReceiveBufferBytes(), granted);
    // As root the endpoint may go past the system's cap.
    EXPECT_GE(endpoint.ReceiveBufferBytes(), asked);
  }
}

TEST_F(Endpoint, BadOptionsAreRefusedWithTheValueNamedAndNothingOpened) {
  struct Case {
    const char* name;
    ZrEndpointOptions options;
    const char* value;
  };
  // Starts from options that are otherwise valid and changes one of them, so a refusal can only be
  // about the value the row names.
  const auto with = [](auto change) {
    ZrEndpointOptions options = OnPort(0);
    change(options);
    return options;
  };
  // Most values stand just outside the range: 65536 is one past the last port, and 0 and 1025 lie
  // on either side of the batches from 1 to 1024.
  const Case table[] = {
      {"port", OnPort(-1), "-1"},
      {"port", OnPort(65536), "65536"},
      {"port", OnPort(100000), "100000"},
      {"batch", with([](ZrEndpointOptions& o) { o.batch = 0; }), "0"},
      {"batch", with([](ZrEndpointOptions& o) { o.batch = 1025; }), "1025"},
      {"batch", with([](ZrEndpointOptions& o) { o.batch = -3; }), "-3"},
      {"buffer", with([](ZrEndpointOptions& o) { o.receiveBufferBytes = -1; }), "-1"},
  };
  // The count before any Open. It is compared again while each refused endpoint still exists, so a
  // socket opened and then forgotten would show up at once and not be hidden by the destructor.
  const int descriptors = zrtest::OpenDescriptorCount();
  for (const Case& c : table) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    ZrEndpoint endpoint;
    const ZrStatus status = endpoint.Open(c.options);
    EXPECT_EQ(status.code, ZrErrc::kInvalidArgument);
    EXPECT_THAT(status.reason, HasSubstr(c.name));
    EXPECT_THAT(status.reason, zrtest::NamesNumber(c.value));
    EXPECT_FALSE(endpoint.IsOpen());
    EXPECT_EQ(endpoint.Descriptor(), -1);
    EXPECT_EQ(zrtest::OpenDescriptorCount(), descriptors);
  }
}

TEST_F(Endpoint, BadSendsAndAClosedEndpointAreRefusedAndNothingLeaves) {
  // Listens while the refused sends are made, so that one that got out in spite of its error would
  // be waiting here at the end.
  zrtest::PlainSocket device;
  ASSERT_EQ(device.Bind(kZrDevicePort, false), 0);
  ZrEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(OnPort(0)));
  const std::vector<unsigned char> bytes = ComposedDatagram(zrtest::HeaderOnlyRequest("bad"));
  const std::vector<unsigned char> tooLong(32769, 0);
  const in_addr loopback = Address("127.0.0.1");
  struct Case {
    const char* name;
    ZrStatus status;
    const char* named;
  };
  // The sends run while this table is built, and the rows keep their statuses; the loop below only
  // reads them.
  const Case cases[] = {
      {"port 0", endpoint.SendDatagram(bytes.data(), bytes.size(), loopback, 0), "0"},
      {"port 65536", endpoint.SendDatagram(bytes.data(), bytes.size(), loopback, 65536), "65536"},
      {"port -1", endpoint.Send(zrtest::HeaderOnlyRequest("bad"), loopback, -1), "-1"},
      {"too long", endpoint.SendDatagram(tooLong.data(), tooLong.size(), loopback), "32769"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status.code, ZrErrc::kInvalidArgument);
    EXPECT_THAT(c.status.reason, zrtest::NamesNumber(c.named));
  }
  ZrCommRequest untyped;  // type 0 has no layout: the codec refuses it
  const ZrStatus refused = endpoint.Send(untyped, loopback);
  EXPECT_EQ(refused.code, ZrErrc::kRefused);
  // For a refusal by the codec, `detail` holds the codec's result and not an errno, as it does for
  // the failures of the system.
  EXPECT_EQ(refused.detail, kErrType);
  EXPECT_THAT(refused.reason, HasSubstr(ZrResultName(kErrType)));

  endpoint.Close();
  EXPECT_FALSE(endpoint.IsOpen());
  EXPECT_EQ(endpoint.SendDatagram(bytes.data(), bytes.size(), loopback).code, ZrErrc::kClosed);
  ZrArrival arrival;
  const ZrReceived received = endpoint.Receive(0, &arrival, 1);
  EXPECT_EQ(received.count, 0);
  EXPECT_EQ(received.status.code, ZrErrc::kClosed);

  // Asked last, so the one wait covers the bad arguments, the request without a type and the send
  // after Close.
  EXPECT_FALSE(device.Receive(100)) << "a refused send reached the device";
}

TEST_F(Endpoint, ASendWithARouteLeavesFromItsSourceAddress) {
  zrtest::PlainSocket device;
  ASSERT_EQ(device.Bind(kZrDevicePort, false), 0);
  ZrEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(OnPort(0)));
  struct Case {
    const char* name;
    ZrRoute route;
    const char* source;
  };
  const unsigned lo = if_nametoindex("lo");
  const Case cases[] = {
      {"no route", ZrRoute{}, "127.0.0.1"},
      {"source", ZrRoute{Address("127.0.0.2"), 0}, "127.0.0.2"},
      {"source and interface", ZrRoute{Address("127.0.0.3"), lo}, "127.0.0.3"},
      {"interface", ZrRoute{in_addr{}, lo}, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's name travels in the request, so a datagram left over from an earlier row could
    // not pass the comparison of bytes below.
    const ZrCommRequest request = zrtest::HeaderOnlyRequest(c.name);
    ASSERT_TRUE(endpoint.Send(request, Address("127.0.0.1"), kZrDevicePort, c.route));
    auto datagram = device.Receive(kArrivalWaitMs);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->senderAddress, c.source);
    // The route changes the source address alone: the port is still the endpoint's own, so answers
    // come back to the same socket.
    EXPECT_EQ(datagram->senderPort, endpoint.Port());
    EXPECT_EQ(datagram->bytes, ComposedDatagram(request));
  }
}

TEST_F(Endpoint, TheObserverSeesEveryDatagramSentAndReceived) {
  // Keeps a copy of each event with its bytes, because the pointer in the event is read only
  // inside the observer. Ports are turned to host order on the way in.
  struct Seen {
    bool sent;
    std::string local;
    uint16_t localPort;
    std::string remote;
    uint16_t remotePort;
    std::vector<unsigned char> bytes;
  };
  std::vector<Seen> seen;
  ZrEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(OnPort(0)));
  endpoint.SetObserver([&seen](const ZrPacketEvent& e) {
    seen.push_back(Seen{e.sent, ZrAddressText(e.local.sin_addr), ntohs(e.local.sin_port),
                        ZrAddressText(e.remote.sin_addr), ntohs(e.remote.sin_port),
                        std::vector<unsigned char>(e.data, e.data + e.size)});
  });
  zrtest::PlainSocket device;
  ASSERT_EQ(device.Bind(kZrDevicePort, false), 0);
  const ZrCommRequest routed = zrtest::HeaderOnlyRequest("routed");
  const ZrCommRequest unrouted = zrtest::HeaderOnlyRequest("unrouted");
  ASSERT_TRUE(
      endpoint.Send(routed, Address("127.0.0.1"), kZrDevicePort, ZrRoute{Address("127.0.0.2"), 0}));
  ASSERT_TRUE(endpoint.Send(unrouted, Address("127.0.0.1")));
  // A refused send must leave no event. Two good sends and two arrivals then make the four events
  // counted below.
  EXPECT_FALSE(endpoint.Send(unrouted, Address("127.0.0.1"), 0)) << "port 0 was sent to";
  const std::vector<unsigned char> answer = ComposedDatagram(zrtest::InformationReply());
  const std::vector<unsigned char> garbage = {1, 2, 3};
  ASSERT_TRUE(device.SendTo("127.0.0.5", endpoint.Port(), answer));
  ASSERT_TRUE(device.SendTo("127.0.0.1", endpoint.Port(), garbage));
  ZrArrival arrivals[2];
  int received = 0;
  // The first call may bring only one of the two. The second then writes behind it, with room for
  // what is still missing.
  for (int call = 0; call < 2 && received < 2; ++call) {
    received += endpoint.Receive(kArrivalWaitMs, arrivals + received, 2 - received).count;
  }
  ASSERT_EQ(received, 2);

  ASSERT_EQ(seen.size(), 4u);
  const uint16_t port = endpoint.Port();
  EXPECT_TRUE(seen[0].sent);
  EXPECT_EQ(seen[0].local, "127.0.0.2");
  EXPECT_EQ(seen[0].localPort, port);
  EXPECT_EQ(seen[0].remote, "127.0.0.1");
  EXPECT_EQ(seen[0].remotePort, kZrDevicePort);
  EXPECT_EQ(seen[0].bytes, ComposedDatagram(routed));
  EXPECT_TRUE(seen[1].sent);
  // This send named no source, so the observer must be told the address the system's routing
  // picks, not an empty one.
  EXPECT_EQ(seen[1].local, "127.0.0.1") << "the source the route gives";
  EXPECT_EQ(seen[1].bytes, ComposedDatagram(unrouted));
  EXPECT_FALSE(seen[2].sent);
  EXPECT_EQ(seen[2].local, "127.0.0.5");
  EXPECT_EQ(seen[2].localPort, port);
  EXPECT_EQ(seen[2].remote, "127.0.0.1");
  EXPECT_EQ(seen[2].remotePort, kZrDevicePort);
  EXPECT_EQ(seen[2].bytes, answer);
  EXPECT_FALSE(seen[3].sent) << "a refused datagram is seen too";
  // Three bytes are too few to be a datagram of this protocol, yet the observer gets them whole:
  // it is shown what arrived, not what was accepted.
  EXPECT_EQ(seen[3].bytes, garbage);
}

}  // namespace
