// Hostile devices against a host's discovery: replies padded into thousands
// of channels, replies longer than a datagram may be, and more identities
// than the host will keep. The real devices must still be listed, and the
// host must keep nothing of what does not belong.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <zrcomm/discovery.h>

#include <string>
#include <thread>
#include <vector>

#include "datagrams.h"
#include "hostile_datagrams.h"
#include "loopback_namespace.h"
#include "plain_socket.h"
#include "support/private_namespace.h"

namespace {

// Every case of this executable sends: outside a private namespace none runs.
const auto* const kGuard = ::testing::AddGlobalTestEnvironment(new zrtest::PrivateNamespaceGuard);

using hostile::Bytes;

in_addr Address(const char* text) {
  in_addr address{};
  inet_pton(AF_INET, text, &address);
  return address;
}

// A device at 127.0.0.1 that answers the first request with `answers`.
class HostileDevice {
 public:
  explicit HostileDevice(std::vector<Bytes> answers) : answers_(std::move(answers)) {
    bound_ = socket_.Bind(19999, false) == 0;
    thread_ = std::thread([this] {
      const auto request = socket_.Receive(2000);
      if (!request) return;
      for (const Bytes& answer : answers_) {
        socket_.SendTo(request->senderAddress, request->senderPort, answer);
      }
    });
  }
  ~HostileDevice() { thread_.join(); }
  bool Bound() const { return bound_; }

 private:
  zrtest::PlainSocket socket_;
  std::vector<Bytes> answers_;
  bool bound_ = false;
  std::thread thread_;
};

struct Outcome {
  std::vector<std::string> ignored;
  std::vector<unsigned> identities;  // last byte of each device's identity
  bool anyChannels = false;
  size_t ignoredWithChannels = 0;  // ignored arrivals that were decoded, channels and all
  int64_t overLimit = 0;
};

// Asks 127.0.0.1 and a silent address, so that the discovery runs to its
// deadline and takes everything the device sends.
Outcome Discover(int maxDevices = 65536) {
  ZrEndpoint endpoint;
  ZrEndpointOptions anyPort;
  anyPort.port = 0;
  anyPort.receiveBufferBytes = 64 << 20;  // room for the whole burst: nothing dropped
  EXPECT_TRUE(endpoint.Open(anyPort));
  ZrDiscoveryOptions options;
  options.broadcast = false;
  options.unicast = {Address("127.0.0.1"), Address("127.0.0.9")};
  options.timeoutMs = 700;
  options.retry.retries = 0;
  options.maxDevices = maxDevices;
  Outcome outcome;
  options.onIgnored = [&outcome](const ZrArrival& arrival, const std::string& why) {
    outcome.ignored.push_back(why);
    if (!arrival.record.channels.empty()) ++outcome.ignoredWithChannels;
  };
  ZrDiscovery discovery(endpoint, options);
  EXPECT_TRUE(discovery.Run());
  for (const ZrDevice& device : discovery.Devices()) {
    outcome.identities.push_back(device.identity.back());
    const ZrCommRequest record = device.Record();
    if (!record.channels.empty() || !record.channels2.empty()) outcome.anyChannels = true;
  }
  outcome.overLimit = discovery.DevicesOverLimit();
  return outcome;
}

size_t Mentioning(const std::vector<std::string>& texts, const std::string& part) {
  size_t count = 0;
  for (const std::string& text : texts) count += text.find(part) != std::string::npos;
  return count;
}

class HostileDevices : public zrtest::LoopbackNamespaceTest {};

TEST_F(HostileDevices, RepliesPaddedWithChannelsAreRefusedAndTheRealDevicesListed) {
  std::vector<Bytes> answers;
  for (unsigned n = 1; n <= 300; ++n)
    answers.push_back(hostile::PaddedWithChannels(hostile::Reply(n), 32767));
  for (unsigned n = 301; n <= 303; ++n)
    answers.push_back(zrtest::ComposedDatagram(hostile::Reply(n)));
  ASSERT_GT(answers.front().size(), 32000u);
  HostileDevice device(answers);
  ASSERT_TRUE(device.Bound());
  const Outcome outcome = Discover();

  EXPECT_EQ(outcome.identities, (std::vector<unsigned>{301 & 255, 302 & 255, 303 & 255}));
  EXPECT_FALSE(outcome.anyChannels);
  EXPECT_EQ(Mentioning(outcome.ignored, "channel fields (field 25) though type 6 has no channels"),
            300u);
}

// Types that may carry channels, padded with them: not what a discovery
// asks for, so never decoded, whatever they carry.
TEST_F(HostileDevices, RepliesOfOtherTypesPaddedWithChannelsAreNeverDecoded) {
  std::vector<Bytes> answers;
  for (unsigned n = 1; n <= 300; ++n) {
    ZrCommRequest padded = hostile::Reply(n);
    padded.type = n % 2 == 0 ? 3 : 12;
    answers.push_back(hostile::PaddedWithChannels(padded, 32767));
  }
  for (unsigned n = 301; n <= 303; ++n)
    answers.push_back(zrtest::ComposedDatagram(hostile::Reply(n)));
  HostileDevice device(answers);
  ASSERT_TRUE(device.Bound());
  const Outcome outcome = Discover();

  EXPECT_EQ(outcome.identities, (std::vector<unsigned>{301 & 255, 302 & 255, 303 & 255}));
  EXPECT_EQ(Mentioning(outcome.ignored, "a datagram of type 12, which is no answer"), 150u);
  EXPECT_EQ(Mentioning(outcome.ignored, "a datagram of type 3, which is no answer"), 150u);
  EXPECT_EQ(outcome.ignoredWithChannels, 0u);
}

TEST_F(HostileDevices, ADatagramLongerThanADatagramMayBeIsRefusedNotListed) {
  HostileDevice device(
      {hostile::Oversized(hostile::Reply(1), 40000), zrtest::ComposedDatagram(hostile::Reply(2))});
  ASSERT_TRUE(device.Bound());
  const Outcome outcome = Discover();

  EXPECT_EQ(outcome.identities, std::vector<unsigned>{2});
  EXPECT_EQ(Mentioning(outcome.ignored, "40000 bytes, more than the 32768"), 1u);
}

TEST_F(HostileDevices, IdentitiesBeyondTheLimitAreIgnoredEachOneCounted) {
  std::vector<Bytes> answers;
  for (unsigned n = 1; n <= 10; ++n) answers.push_back(zrtest::ComposedDatagram(hostile::Reply(n)));
  HostileDevice device(answers);
  ASSERT_TRUE(device.Bound());
  const Outcome outcome = Discover(4);

  EXPECT_EQ(outcome.identities, (std::vector<unsigned>{1, 2, 3, 4}));
  EXPECT_EQ(outcome.overLimit, 6);
  EXPECT_EQ(Mentioning(outcome.ignored, "the limit of 4 devices is reached"), 6u);
}

}  // namespace
