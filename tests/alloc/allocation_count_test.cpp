// Heap allocations of the send and receive paths, counted exactly through
// the replaced global operator new. A send allocates nothing; a receive
// allocates nothing but channel map nodes: one per channel that the parser
// creates in its own record beyond the nodes it kept from the previous
// datagram, and one per channel of the copy into the caller's record that
// the caller's map has no node left to reuse for (assigning a map recycles
// the destination's existing nodes).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "support/private_namespace.h"
#include "zrcomm/zrcomm.h"

namespace {

constexpr const char* kLoopback = "127.0.0.1";

// Gives a channel texts in the first members of each block, so that the
// channel blocks carry more than their numbers.
void NameChannel(ZrChConf& channel, int key) {
  channel.field23 = key;
  std::snprintf(channel.field24, sizeof channel.field24, "channel %d", key);
  std::snprintf(channel.field26, sizeof channel.field26, "camera %d", key);
  std::snprintf(channel.presets, sizeof channel.presets, "1,Home,2,Gate,");
}

ZrCommRequest RequestOfType(int32_t type, int channels = 0, int channels2 = 0) {
  ZrCommRequest request;
  request.type = type;
  std::snprintf(request.field05, sizeof request.field05, "host");
  std::snprintf(request.dstAddr, sizeof request.dstAddr, "%s", kLoopback);
  for (int key = 0; key < channels; ++key) NameChannel(request.channels[key], key);
  for (int key = 0; key < channels2; ++key) NameChannel(request.channels2[key], key);
  request.channelCount = channels > channels2 ? channels : channels2;
  return request;
}

// A record as a host may hold it before a receive: channels of its own in
// both maps.
ZrCommRequest RecordHolding(int channels, int channels2) {
  ZrCommRequest record;
  for (int key = 0; key < channels; ++key) record.channels[100 + key].field23 = key;
  for (int key = 0; key < channels2; ++key) record.channels2[100 + key].field23 = key;
  return record;
}

// Every case broadcasts or binds the device port.
const auto* const kGuard = ::testing::AddGlobalTestEnvironment(new zrtest::PrivateNamespaceGuard);

class AllocationCount : public ::testing::Test {
 protected:
  // Unicast sends go to the device port, so the replies are read there;
  // each test runs in a network namespace of its own.
  ZrCommSendSocket sender;
  ZrCommRecvSocket receiver{kZrDevicePort};

  void Send(const ZrCommRequest& request) { ASSERT_EQ(sender.UnicastSend(request), 0); }

  // Receives the datagram that is already waiting and returns what the
  // receive itself allocated and released.
  zrtest::AllocationTally Receive(ZrCommRequest& record) {
    zrtest::AllocationWindow window;
    const int32_t rc = receiver.Receive(record);
    const zrtest::AllocationTally tally{window.Allocations(), window.Deallocations()};
    EXPECT_EQ(rc, 0);
    return tally;
  }
};

TEST_F(AllocationCount, SendsAllocateNothing) {
  const std::vector<ZrCommRequest> requests = {RequestOfType(6), RequestOfType(3, 16),
                                               RequestOfType(12, 16, 16)};
  for (const ZrCommRequest& request : requests) {
    SCOPED_TRACE("type " + std::to_string(request.type));
    zrtest::AllocationWindow window;
    EXPECT_EQ(sender.UnicastSend(request), 0);
    EXPECT_EQ(sender.BroadcastSend(request), 0);
    EXPECT_EQ(window.Allocations(), 0);

    // Both datagrams really went out.
    for (int copy = 0; copy < 2; ++copy) {
      ZrCommRequest received;
      ASSERT_EQ(receiver.Receive(received), 0);
      EXPECT_EQ(received.type, request.type);
      EXPECT_EQ(received.channels.size(), request.channels.size());
    }
  }
}

TEST_F(AllocationCount, ReceiveWithoutChannelsAllocatesNothing) {
  const std::vector<int32_t> types = {2, 6, 3, 12};
  for (int32_t type : types) {
    SCOPED_TRACE("type " + std::to_string(type));
    Send(RequestOfType(type));
    ZrCommRequest fresh;
    EXPECT_EQ(Receive(fresh).allocations, 0);
    EXPECT_EQ(fresh.type, type);

    // Channels that the caller's record held are released, none allocated.
    Send(RequestOfType(type));
    ZrCommRequest holding = RecordHolding(3, 2);
    const zrtest::AllocationTally tally = Receive(holding);
    EXPECT_EQ(tally.allocations, 0);
    EXPECT_EQ(tally.deallocations, 5);
    EXPECT_TRUE(holding.channels.empty());
    EXPECT_TRUE(holding.channels2.empty());
  }
}

// One receive into a new parser (which holds no channels from an earlier
// datagram): the parser allocates one node per channel it decodes, and the
// copy one node per channel beyond those the caller's maps already hold.
// Nodes of the caller's that the copy does not reuse are released.
TEST_F(AllocationCount, ReceiveWithChannelsAllocatesOnlyMapNodes) {
  struct Case {
    const char* name;
    int32_t type;
    int sent, sent2;  // channels in the datagram's two maps
    int held, held2;  // channels in the caller's record before the receive
    int64_t allocations, deallocations;
  };
  const Case cases[] = {
      {"one channel into an empty record", 3, 1, 0, 0, 0, 2, 0},
      {"16 channels into an empty record", 3, 16, 0, 0, 0, 32, 0},
      {"16 channels over 16 held", 3, 16, 0, 16, 0, 16, 0},
      {"16 channels over 5 held", 3, 16, 0, 5, 0, 27, 0},
      {"16 channels over 40 held", 3, 16, 0, 40, 0, 16, 24},
      {"64 channels into an empty record", 3, 64, 0, 0, 0, 128, 0},
      {"two maps of 16 into an empty record", 12, 16, 16, 0, 0, 64, 0},
      {"two maps of 16 over 16 and 0 held", 12, 16, 16, 16, 0, 48, 0},
      {"two maps of 16 over 4 and 20 held", 12, 16, 16, 4, 20, 44, 4},
  };
  receiver.SocketClose();  // each case binds the device port with a new parser
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZrCommRecvSocket fresh(kZrDevicePort);
    Send(RequestOfType(c.type, c.sent, c.sent2));
    ZrCommRequest record = RecordHolding(c.held, c.held2);

    zrtest::AllocationWindow window;
    ASSERT_EQ(fresh.Receive(record), 0);
    EXPECT_EQ(window.Allocations(), c.allocations);
    EXPECT_EQ(window.Deallocations(), c.deallocations);
    EXPECT_EQ(static_cast<int>(record.channels.size()), c.sent);
    EXPECT_EQ(static_cast<int>(record.channels2.size()), c.sent2);
  }
}

// A parser that kept more channel nodes than the next datagram needs
// releases the rest, and one that kept fewer allocates only the missing
// ones; the copy then allocates or releases as the caller's maps require.
TEST_F(AllocationCount, ParserKeepsTheNodesOfThePreviousDatagram) {
  struct Case {
    const char* name;
    int before, before2;  // channels of the previous datagram
    int sent, sent2;      // channels of this one
    int64_t allocations, deallocations;
  };
  const Case cases[] = {
      {"16 after 16", 16, 0, 16, 0, 0, 0},
      {"4 after 16", 16, 0, 4, 0, 0, 2 * 12},
      {"16 after 4", 4, 0, 16, 0, 2 * 12, 0},
      {"8 and 8 after 16 and 2", 16, 2, 8, 8, 2 * 6, 2 * 8},
      {"none after 16 and 16", 16, 16, 0, 0, 0, 2 * 32},
  };
  receiver.SocketClose();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZrCommRecvSocket fresh(kZrDevicePort);
    ZrCommRequest record;
    Send(RequestOfType(12, c.before, c.before2));
    ASSERT_EQ(fresh.Receive(record), 0);
    Send(RequestOfType(12, c.sent, c.sent2));

    zrtest::AllocationWindow window;
    ASSERT_EQ(fresh.Receive(record), 0);
    EXPECT_EQ(window.Allocations(), c.allocations);
    EXPECT_EQ(window.Deallocations(), c.deallocations);
    EXPECT_EQ(static_cast<int>(record.channels.size()), c.sent);
    EXPECT_EQ(static_cast<int>(record.channels2.size()), c.sent2);
  }
}

// Receiving the same kind of datagram again and again into one record: the
// copy reuses every node of the caller's maps, and the parser reuses the
// nodes of the previous datagram for the channels of the next, so that
// after the first receive nothing is allocated or released at all.
TEST_F(AllocationCount, RepeatedReceiveAllocatesNothing) {
  const ZrCommRequest request = RequestOfType(12, 16, 8);
  ZrCommRequest record;
  Send(request);
  ASSERT_EQ(Receive(record).allocations, 2 * 24);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Send(request);
    const zrtest::AllocationTally tally = Receive(record);
    EXPECT_EQ(tally.allocations, 0);
    EXPECT_EQ(tally.deallocations, 0);
    EXPECT_EQ(record.channels.size(), 16u);
    EXPECT_EQ(record.channels2.size(), 8u);
  }
}

}  // namespace
