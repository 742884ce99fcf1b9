// What Receive does when nothing usable arrives: the caller's record stays as
// it was, the log tells why (or stays silent for a plain timeout), and the
// socket goes on receiving.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/zrcomm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "datagrams.h"
#include "loopback_namespace.h"
#include "plain_socket.h"
#include "sentinel_record.h"
#include "support/log_capture.h"
#include "support/record_assert.h"
#include "transport_constants.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Bytes = std::vector<unsigned char>;

class ReceiveRefusal : public zrtest::LoopbackNamespaceTest {};

// The host is the only socket in this test and nobody sends to it, so Receive can only end by its
// own timeout.
TEST_F(ReceiveRefusal, NothingArrivingFailsSilentlyWithinAboutASecond) {
  ZrCommRecvSocket host(kZrDevicePort);
  const ZrCommRequest before = zrtest::SentinelRecord();
  ZrCommRequest record = before;
  zrtest::LogCapture log;

  errno = EILSEQ;  // a caller's errno survives a plain timeout
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host.Receive(record), -1);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(errno, EILSEQ);

  // It does wait, and it gives up: loose bounds, never the exact second.
  EXPECT_GE(waited, std::chrono::milliseconds(500));
  EXPECT_LT(waited, std::chrono::seconds(3));
  EXPECT_TRUE(zrtest::SameRequest(before, record));
  EXPECT_THAT(log.Messages(), IsEmpty());
}

Bytes HeaderOnlyDatagram() {
  return zrtest::ComposedDatagram(zrtest::HeaderOnlyRequest("dev"));
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Changes one byte inside the leading magic and keeps the length, so the datagram gets past the
// size check and fails on the comparison of the magic.
Bytes WithWrongMagic() {
  Bytes datagram = HeaderOnlyDatagram();
  datagram[4] = 'k';
  return datagram;
}

// Flipping all bits of the last byte guarantees a different value whatever the checksum was: 0x12
// becomes 0xed.
Bytes WithBadChecksum() {
  Bytes datagram = HeaderOnlyDatagram();
  datagram.back() ^= 0xff;
  return datagram;
}

// Builds the text from the untouched datagram, whose last byte is the checksum that the parser
// will compute. The received value comes first: with 0x12 computed, the message reads "Invalid
// checksum: 237 18".
std::string BadChecksumMessage() {
  const Bytes good = HeaderOnlyDatagram();
  const unsigned computed = good.back();
  return "Invalid checksum: " + std::to_string(computed ^ 0xffu) + " " + std::to_string(computed);
}

// Composes the datagram by hand, since it needs a field whose length byte says 3 and is followed
// by three bytes. Nothing comes after the field, not even a checksum, because the length rule
// refuses it before a checksum is looked at.
Bytes WithShortTypeField() {
  const unsigned char typeField[] = {1, 3, 0, 0, 2};  // a value field needs 4 bytes
  Bytes datagram(kZrMagicSize + sizeof typeField);
  std::copy(kZrMagic, kZrMagic + kZrMagicSize, datagram.begin());
  std::copy(std::begin(typeField), std::end(typeField), datagram.begin() + kZrMagicSize);
  return datagram;
}

struct Refusal {
  const char* name;
  Bytes datagram;
  std::vector<std::string> messages;  // innermost first
};

// The cases run in the order in which the parser gives up, and the number in the last message
// tells the stages apart: 2 for size, 4 for magic, 6 for fields, 8 for checksum. "garbage" has 7
// bytes and fails on size, while the longer text reaches the magic check.
std::vector<Refusal> Refusals() {
  return {
      {"zero length", {}, {"Failed to parse UDP structure (2)."}},
      {"shorter than the magic", Text("garbage"), {"Failed to parse UDP structure (2)."}},
      {"text, not a datagram",
       Text("this is not a datagram of the protocol"),
       {"Receive packet which packet magic doesn't match.", "Failed to check magic of packet.",
        "Failed to parse UDP structure (4)."}},
      {"wrong magic",
       WithWrongMagic(),
       {"Receive packet which packet magic doesn't match.", "Failed to check magic of packet.",
        "Failed to parse UDP structure (4)."}},
      {"field length breaks its rule",
       WithShortTypeField(),
       {"Invalid payload len 3", "Failed to fill ZrCommRequest, (6).",
        "Failed to parse UDP structure (6)."}},
      {"checksum does not match",
       WithBadChecksum(),
       {BadChecksumMessage(), "Failed to check packet validation, (type=2)(8).",
        "Failed to parse UDP structure (8)."}},
  };
}

TEST_F(ReceiveRefusal, RefusedDatagramIsLoggedAndLeavesTheRecordAlone) {
  ZrCommRecvSocket host(kZrDevicePort);
  // Never bound, because it only sends. Its datagrams queue in the host's socket, so one thread
  // can send first and receive afterwards.
  zrtest::PlainSocket stranger;
  for (const Refusal& refusal : Refusals()) {
    SCOPED_TRACE(refusal.name);
    // Made anew for each case, as the successful receive at the end of the loop overwrites record.
    const ZrCommRequest before = zrtest::SentinelRecord();
    ZrCommRequest record = before;
    zrtest::LogCapture log;
    ASSERT_TRUE(stranger.SendTo("127.0.0.1", kZrDevicePort, refusal.datagram));

    EXPECT_EQ(host.Receive(record), -1);
    EXPECT_TRUE(zrtest::SameRequest(before, record));
    const std::vector<zrtest::LogLine> lines = log.Lines();
    EXPECT_THAT(log.Messages(), ElementsAreArray(refusal.messages));
    // Guards the calls of back() below, which are undefined on an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().source, "zrcomm");
    EXPECT_EQ(lines.back().function, "Receive");

    // The refusal consumed that datagram only; the socket still receives.
    ASSERT_TRUE(stranger.SendTo("127.0.0.1", kZrDevicePort, HeaderOnlyDatagram()));
    // Reading "dev" into a record that still held the sentinel shows that this call delivered the
    // second datagram.
    EXPECT_EQ(host.Receive(record), 0);
    EXPECT_STREQ(record.field05, "dev");
  }
}

}  // namespace
