// Whole datagrams: the worked examples, the body that each request type
// selects, the checksum trailer and the builder's state after a compose.
#include <gtest/gtest.h>
#include <zrcomm/udppacket.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "codec_log.h"
#include "datagram_fields.h"
#include "support/log_capture.h"
#include "support/record_members.h"

using codectest::BigEndian;
using codectest::BuilderBytes;
using codectest::Bytes;
using codectest::CodecLog;
using codectest::Datagram;
using codectest::DatagramFields;

namespace {

// The range is half open, and an empty one yields 0. Callers pass 8 as the start to leave out the
// eight magic bytes, and an end that stops short of the checksum field, whose own id and length
// bytes are not part of the sum.
unsigned char Xor(const Bytes& bytes, size_t from, size_t to) {
  unsigned char sum = 0;
  for (size_t i = from; i < to; ++i) sum ^= bytes[i];
  return sum;
}

void Append(Bytes& out, std::initializer_list<unsigned char> bytes) {
  out.insert(out.end(), bytes);
}
// Deduces N from the array, so the whole member goes in, including the bytes after a text's
// terminator. N serves as the byte count too, which holds only for members with one-byte elements.
template <size_t N, typename T>
void Append(Bytes& out, const T (&member)[N]) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(member);
  out.insert(out.end(), bytes, bytes + N);
}

// Type 2 has no body, and field 81 stays empty here, so this request composes to the bare header
// plus checksum. Other tests take it as the smallest datagram.
ZrCommRequest HeaderOnlyRequest() {
  ZrCommRequest request;
  request.type = 2;
  const unsigned char f04[6] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
  const unsigned char f03[6] = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6};
  std::memcpy(request.field04, f04, sizeof f04);
  std::memcpy(request.field03, f03, sizeof f03);
  std::strcpy(request.srcAddr, "192.0.2.1");
  request.srcAddr[31] = 0x7E;  // beyond the text, sent all the same
  request.field50 = 0x01020304;
  // Negative on purpose: ExpectedHeader looks for FF FF FF FE, the two's complement of -2 with the
  // high byte first.
  request.field61 = -2;
  return request;
}

// Everything before field 81 and the checksum, as the example lays it out.
Bytes ExpectedHeader(const ZrCommRequest& r) {
  // After the magic, each field is an id byte, a length byte and that many data bytes. The sum is
  // 8 + 8 + 6 + 8 + 34 + 2 + 6 + 6 + 2 = 80; fields 5 and 67 carry no data yet still take two
  // bytes each. The values of fields 1, 50 and 61 are fixed here and not read from r, so a test
  // that changes one must patch the result.
  Bytes bytes = {0x01, 0x02, 0x01, 0x02, 'K', 'a', 'R', 'u'};
  Append(bytes, {0x04, 0x06});
  Append(bytes, r.field04);
  Append(bytes, {0x01, 0x04, 0x00, 0x00, 0x00, 0x02});
  Append(bytes, {0x03, 0x06});
  Append(bytes, r.field03);
  Append(bytes, {0x20, 0x20});
  Append(bytes, r.srcAddr);
  Append(bytes, {0x05, 0x00});
  Append(bytes, {0x32, 0x04, 0x01, 0x02, 0x03, 0x04});
  Append(bytes, {0x3D, 0x04, 0xFF, 0xFF, 0xFF, 0xFE});
  Append(bytes, {0x43, 0x00});
  return bytes;
}

TEST(Compose, HeaderOnlyTypeIs83Bytes) {
  const ZrCommRequest request = HeaderOnlyRequest();
  UDPPacket packet;
  ASSERT_EQ(packet.UDPPacketCompose(request), kOk);

  Bytes expected = ExpectedHeader(request);
  ASSERT_EQ(expected.size(), 80u);
  // Xor runs while the argument list is built, before Append grows the vector, so it sees just the
  // 80 header bytes. The three bytes added here give 83.
  Append(expected, {0x22, 0x01, Xor(expected, 8, 80)});
  EXPECT_EQ(Datagram(packet), expected);
}

TEST(Compose, NonEmptyField81FollowsField67) {
  ZrCommRequest request = HeaderOnlyRequest();
  request.field81[0] = 'Z';
  UDPPacket packet;
  ASSERT_EQ(packet.UDPPacketCompose(request), kOk);

  Bytes expected = ExpectedHeader(request);
  // Field 81 goes out with its text length of 1 and no terminator or padding, unlike field 32,
  // which sends its full 32 bytes. The total is 80 + 3 for this field + 3 for the checksum = 86.
  Append(expected, {0x51, 0x01, 'Z'});
  Append(expected, {0x22, 0x01, Xor(expected, 8, expected.size())});
  ASSERT_EQ(expected.size(), 86u);
  EXPECT_EQ(Datagram(packet), expected);
}

// A request in which every body has something distinct to send.
ZrCommRequest BusyRequest(int32_t type) {
  ZrCommRequest request;
  // The type, channel count and first preset text are assigned after this call, so the values set
  // below are the ones that stand. With keys 0 and 1 in each map and a count of 2, no channel is
  // held back by the count.
  zrtest::FillRequest(request, 3, 20);
  zrtest::AddChannels(request.channels, {0, 1}, 10, 20);
  zrtest::AddChannels(request.channels2, {0, 1}, 40, 20);
  std::strcpy(request.channels[0].presets, "1,a,2,b,");
  request.channelCount = 2;
  request.type = type;
  return request;
}

using Body = int32_t (UDPPacket::*)(const ZrCommRequest&);

// A null body alone does not tell an accepted type without a body from a refused one; composes
// makes that distinction and has to be read first.
struct TypeLayout {
  int32_t type;
  bool composes;
  Body body;  // null: the checksum follows the header
};

// Covers the whole run from 0 to 19 with its gaps at 0, 7, 13 and 19, plus the extremes of
// int32_t. The entry 257 would pass as type 1 if the type were cut to one byte before the check.
const TypeLayout kTypeLayouts[] = {
    {INT32_MIN, false, nullptr},
    {-1, false, nullptr},
    {0, false, nullptr},
    {1, true, &UDPPacket::AppendNetSetting},
    {2, true, nullptr},
    {3, true, &UDPPacket::AppendConfig},
    {4, true, nullptr},
    {5, true, nullptr},
    {6, true, &UDPPacket::AppendInfo},
    {7, false, nullptr},
    {8, true, nullptr},
    {9, true, &UDPPacket::AppendButtonMode},
    {10, true, nullptr},
    {11, true, nullptr},
    {12, true, &UDPPacket::AppendConfigZrHD},
    {13, false, nullptr},
    {14, true, &UDPPacket::AppendNetSetting},
    {15, true, &UDPPacket::AppendConfigZrHD},
    {16, true, nullptr},
    {17, true, nullptr},
    {18, true, &UDPPacket::AppendInfo},
    {19, false, nullptr},
    {257, false, nullptr},  // low byte 1
    {INT32_MAX, false, nullptr},
};

// Each datagram is the header that a body-less type gets (with its own type
// value), the chosen body exactly as the body operation builds it alone, and
// the checksum over everything after the magic.
TEST(Compose, EveryTypeGetsItsBodyBetweenHeaderAndChecksum) {
  UDPPacket reference;
  ASSERT_EQ(reference.UDPPacketCompose(BusyRequest(2)), kOk);
  const Bytes headerOnly = Datagram(reference);
  // Guards the subtraction below: the last three bytes are the checksum field's id, length and
  // single data byte, and dropping them leaves the header alone.
  ASSERT_GT(headerOnly.size(), 3u);
  const Bytes header(headerOnly.begin(), headerOnly.end() - 3);

  for (const TypeLayout& layout : kTypeLayouts) {
    if (!layout.composes) continue;
    SCOPED_TRACE(layout.type);
    const ZrCommRequest request = BusyRequest(layout.type);
    UDPPacket packet;
    ASSERT_EQ(packet.UDPPacketCompose(request), kOk);
    const Bytes datagram = Datagram(packet);

    Bytes expected = header;
    const Bytes typeValue = BigEndian(layout.type);
    // Offset 18 is 8 bytes of magic, 8 for the whole of field 4, then the id and length of field
    // 1.
    std::copy(typeValue.begin(), typeValue.end(), expected.begin() + 18);  // field 1's data
    if (layout.body != nullptr) {
      // A second builder that gets no header, so its buffer holds the body bytes and nothing else
      // to strip.
      UDPPacket body;
      ASSERT_EQ((body.*layout.body)(request), kOk);
      const Bytes bodyBytes = BuilderBytes(body);
      expected.insert(expected.end(), bodyBytes.begin(), bodyBytes.end());
    }
    // The sum is taken over the composed datagram itself. That is enough because the comparison
    // below also checks every summed byte against the expected one.
    Append(expected, {0x22, 0x01, Xor(datagram, 8, datagram.size() - 3)});
    EXPECT_EQ(datagram, expected);
  }
}

TEST(Compose, RefusedTypesLogNothingAndLeaveNoDatagram) {
  for (const TypeLayout& layout : kTypeLayouts) {
    if (layout.composes) continue;
    SCOPED_TRACE(layout.type);
    UDPPacket packet;
    zrtest::LogCapture log;
    EXPECT_EQ(packet.UDPPacketCompose(BusyRequest(layout.type)), kErrType);
    EXPECT_TRUE(CodecLog(log).empty());
    // The fill byte and the odd length are markers: a refused get has to leave both the
    // destination and the length untouched, and any write would show.
    Bytes dest(kZrMaxDatagram, 0x5C);
    int length = -3;
    EXPECT_EQ(packet.UDPPacketGet(dest.data(), length), kErrState);
    EXPECT_EQ(length, -3);
    EXPECT_EQ(dest, Bytes(kZrMaxDatagram, 0x5C));
  }
}

TEST(Compose, ChecksumFieldIsLastAndCoversEverythingAfterTheMagic) {
  for (const TypeLayout& layout : kTypeLayouts) {
    if (!layout.composes) continue;
    SCOPED_TRACE(layout.type);
    UDPPacket packet;
    ASSERT_EQ(packet.UDPPacketCompose(BusyRequest(layout.type)), kOk);
    const auto fields = DatagramFields(Datagram(packet));
    ASSERT_FALSE(fields.empty());
    // Counting catches a second field 34 inside a body, which looking at the last field alone
    // would miss.
    const unsigned checksumFields =
        std::count_if(fields.begin(), fields.end(), [](const auto& f) { return f.id == 34; });
    EXPECT_EQ(checksumFields, 1u);
    EXPECT_EQ(fields.back().id, 34u);
    EXPECT_EQ(fields.back().data.size(), 1u);
  }
}

TEST(Compose, EachComposeStartsAfresh) {
  ZrCommRequest small = HeaderOnlyRequest();
  UDPPacket fresh;
  ASSERT_EQ(fresh.UDPPacketCompose(small), kOk);

  UDPPacket reused;
  // The larger datagram comes first, so that bytes, length or checksum state left over from it
  // would show up in the small one.
  ASSERT_EQ(reused.UDPPacketCompose(BusyRequest(12)), kOk);
  ASSERT_EQ(reused.UDPPacketCompose(small), kOk);
  EXPECT_EQ(Datagram(reused), Datagram(fresh));
}

// A failed compose clears the builder's composed state at once, so the
// datagram of an earlier compose is never handed out after it.
TEST(Compose, FailureAfterASuccessLeavesNothingToGet) {
  ZrCommRequest oversized = BusyRequest(12);
  // 300 bytes exceed the 255 that a field's length byte can express, so the body of type 12 fails
  // at field 41, after the header has been written.
  std::memset(oversized.field41, 'x', 300);
  struct Case {
    const char* name;
    ZrCommRequest request;
    int32_t result;
  };
  const Case cases[] = {
      {"refused type", BusyRequest(7), kErrType},
      {"failing body", oversized, kErrParam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UDPPacket packet;
    // Puts a valid datagram in the builder first; without it the refused get below would prove
    // nothing about clearing.
    ASSERT_EQ(packet.UDPPacketCompose(BusyRequest(6)), kOk);
    EXPECT_EQ(packet.UDPPacketCompose(c.request), c.result);
    Bytes dest(kZrMaxDatagram, 0);
    int length = -1;
    EXPECT_EQ(packet.UDPPacketGet(dest.data(), length), kErrState);
    EXPECT_EQ(length, -1);
  }
}

TEST(Compose, FailingBodyLeavesNoChecksumField) {
  ZrCommRequest request = BusyRequest(15);
  std::memset(request.field41, 'x', 300);
  UDPPacket packet;
  zrtest::LogCapture log;
  EXPECT_EQ(packet.UDPPacketCompose(request), kErrParam);
  EXPECT_EQ(CodecLog(log),
            std::vector<std::string>{"AppendDataField: Out of field size. Field=41 Len=300"});
  // Reads the raw buffer, since the get would be refused. The fields appended before the failure
  // stay there whole, and nothing of field 41 does.
  const auto fields = DatagramFields(BuilderBytes(packet));
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(fields.back().id, 40u);  // the field before 41 in the extended body
}

TEST(Compose, RefusedTypeStillLeavesTheHeaderInTheBuffer) {
  ZrCommRequest request = HeaderOnlyRequest();
  request.type = 13;
  UDPPacket packet;
  // The type is judged only after the header is written. The buffer then holds the 80 header bytes
  // with the refused type in field 1, and no checksum.
  ASSERT_EQ(packet.UDPPacketCompose(request), kErrType);
  Bytes expected = ExpectedHeader(request);
  const Bytes typeValue = BigEndian(13);
  std::copy(typeValue.begin(), typeValue.end(), expected.begin() + 18);
  EXPECT_EQ(BuilderBytes(packet), expected);
}

// Reset empties the buffer but does not take back the composed state, so the get succeeds with
// length 0. A failed compose gives kErrState instead; kOk from the get therefore does not prove
// that there are bytes to send.
TEST(Compose, ResetKeepsTheComposedState) {
  UDPPacket packet;
  ASSERT_EQ(packet.UDPPacketCompose(HeaderOnlyRequest()), kOk);
  packet.Reset();
  Bytes dest(kZrMaxDatagram, 0);
  int length = -1;
  EXPECT_EQ(packet.UDPPacketGet(dest.data(), length), kOk);
  EXPECT_EQ(length, 0);
}

}  // namespace
