// The framing primitives at their limits, and the log chains of their
// failures.
#include <gtest/gtest.h>
#include <zrcomm/udppacket.h>

#include <functional>
#include <string>
#include <vector>

#include "codec_log.h"
#include "datagram_fields.h"
#include "support/log_capture.h"

using codectest::BuilderBytes;
using codectest::Bytes;
using codectest::CodecLog;
using Lines = std::vector<std::string>;

namespace {

// Puts inUse raw bytes, without field framing, into the packet so that a test can start at an
// exact distance from the limit. A failed ASSERT leaves only this helper; the calling test carries
// on.
void FillTo(UDPPacket& packet, int inUse) {
  const Bytes padding(static_cast<size_t>(inUse), 0xEE);
  ASSERT_EQ(packet.AppendBytes(padding.data(), inUse), kOk);
  ASSERT_EQ(packet.Length(), inUse);
}

TEST(AppendByte, FillsTheLastByteThenRefuses) {
  UDPPacket packet;
  // One free byte is left: the first append brings the length to exactly kZrMaxDatagram, which is
  // still allowed, and the second is refused without changing the length.
  FillTo(packet, kZrMaxDatagram - 1);
  zrtest::LogCapture log;
  EXPECT_EQ(packet.AppendByte(0x5A), kOk);
  EXPECT_EQ(packet.Length(), kZrMaxDatagram);
  EXPECT_EQ(packet.Data()[kZrMaxDatagram - 1], 0x5A);
  EXPECT_TRUE(CodecLog(log).empty());

  EXPECT_EQ(packet.AppendByte(0x5B), kErrPacketSize);
  EXPECT_EQ(packet.Length(), kZrMaxDatagram);
  EXPECT_EQ(CodecLog(log), Lines{"AppendByte: Out of packet size."});
}

TEST(AppendBytes, TakesABlockWholeOrNotAtAll) {
  UDPPacket packet;
  FillTo(packet, 100);
  const Bytes block(kZrMaxDatagram - 100, 0x11);
  zrtest::LogCapture log;
  ASSERT_EQ(packet.AppendBytes(block.data(), static_cast<int>(block.size())), kOk);
  EXPECT_EQ(packet.Length(), kZrMaxDatagram);
  EXPECT_TRUE(CodecLog(log).empty());

  UDPPacket other;
  FillTo(other, 100);
  // The count is one more than the free space and also one more than block holds, so the refusal
  // has to come before the data is read.
  EXPECT_EQ(other.AppendBytes(block.data(), static_cast<int>(block.size()) + 1), kErrPacketSize);
  EXPECT_EQ(other.Length(), 100);
  EXPECT_EQ(CodecLog(log), Lines{"AppendBytes: Out of packet size."});
}

// The pointer is checked whatever the count, so even an empty block needs a non-null address.
TEST(AppendBytes, RefusesANullPointerEvenForZeroBytes) {
  UDPPacket packet;
  zrtest::LogCapture log;
  EXPECT_EQ(packet.AppendBytes(nullptr, 0), kErrParam);
  EXPECT_EQ(packet.Length(), 0);
  EXPECT_EQ(CodecLog(log), Lines{"AppendBytes: Null pointer."});
}

// Counts are non-negative by contract; a negative one is refused outright
// rather than taken as a huge or a zero count.
TEST(FieldPrimitives, RefuseNegativeCountsWithoutWriting) {
  const unsigned char data[4] = {1, 2, 3, 4};
  const std::vector<std::pair<const char*, std::function<int32_t(UDPPacket&)>>> calls = {
      {"AppendBytes -1", [&](UDPPacket& p) { return p.AppendBytes(data, -1); }},
      {"AppendBytes INT_MIN", [&](UDPPacket& p) { return p.AppendBytes(data, INT32_MIN); }},
      {"AppendDataField -1", [&](UDPPacket& p) { return p.AppendDataField(7, data, -1); }},
      {"AppendDataField INT_MIN",
       [&](UDPPacket& p) { return p.AppendDataField(7, data, INT32_MIN); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    UDPPacket packet;
    FillTo(packet, 10);
    zrtest::LogCapture log;
    EXPECT_EQ(call(packet), kErrParam);
    EXPECT_EQ(packet.Length(), 10);
    // A single line shows that the count is refused up front, before the id and length bytes go
    // in; a failure passed up from AppendBytes through AppendDataField would log two lines.
    EXPECT_EQ(CodecLog(log).size(), 1u);
  }
}

// The length travels in one byte, so 255 is the largest field. 256 is a parameter error, not a
// lack of space, and is found before anything is written: the length stays at 2 + 255 = 257.
TEST(AppendDataField, Carries255BytesAndRefuses256) {
  Bytes data(256);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
  UDPPacket packet;
  zrtest::LogCapture log;
  ASSERT_EQ(packet.AppendDataField(7, data.data(), 255), kOk);
  Bytes expected = {7, 255};
  expected.insert(expected.end(), data.begin(), data.begin() + 255);
  EXPECT_EQ(BuilderBytes(packet), expected);

  EXPECT_EQ(packet.AppendDataField(7, data.data(), 256), kErrParam);
  EXPECT_EQ(packet.Length(), 257);
  EXPECT_EQ(CodecLog(log), Lines{"AppendDataField: Out of field size. Field=7 Len=256"});
}

TEST(AppendDataField, EmptyDataIsIdAndZeroLength) {
  const unsigned char data = 0x99;
  UDPPacket packet;
  // A real address is passed because AppendBytes refuses null even for zero bytes; the 0x99 behind
  // it must not reach the packet.
  ASSERT_EQ(packet.AppendDataField(67, &data, 0), kOk);
  EXPECT_EQ(BuilderBytes(packet), (Bytes{67, 0}));
}

TEST(FieldPrimitives, WriteOnlyTheLowByteOfTheId) {
  const unsigned char data = 0x42;
  UDPPacket packet;
  // 300 is 0x12C and goes out as 0x2C; 256 + 61 is 0x13D and goes out as 0x3D, the same byte as id
  // 61.
  ASSERT_EQ(packet.AppendDataField(300, &data, 1), kOk);
  ASSERT_EQ(packet.AppendValField(256 + 61, 5), kOk);
  EXPECT_EQ(BuilderBytes(packet), (Bytes{0x2C, 1, 0x42, 0x3D, 4, 0, 0, 0, 5}));
}

TEST(AppendValField, WritesTheValueMostSignificantByteFirst) {
  struct Case {
    unsigned id;
    unsigned value;
    Bytes wire;
  };
  // The value is taken as an unsigned bit pattern, so -1 becomes four FF bytes and a set top bit
  // is just a leading 0x80.
  const Case cases[] = {
      {1, 3, {0x01, 0x04, 0x00, 0x00, 0x00, 0x03}},
      {61, static_cast<unsigned>(-1), {0x3D, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
      {50, 0x80000000u, {0x32, 0x04, 0x80, 0x00, 0x00, 0x00}},
      {29, 0x01020304u, {0x1D, 0x04, 0x01, 0x02, 0x03, 0x04}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    UDPPacket packet;
    ASSERT_EQ(packet.AppendValField(c.id, c.value), kOk);
    EXPECT_EQ(BuilderBytes(packet), c.wire);
  }
}

// The inner primitive logs first, then the field primitive names the part of
// the field that did not fit; what fitted stays in the buffer.
TEST(FieldPrimitives, LogTheInnerFailureThenTheirOwn) {
  const unsigned char one = 0x01;
  struct Case {
    const char* name;
    int inUse;
    std::function<int32_t(UDPPacket&)> call;
    int32_t result;
    Lines log;
    int lengthAfter;
  };
  // A field is written as id, length, data, and the free space picks the step that fails. With 3
  // bytes free, a value field stores id and length, but its 4-byte value goes in whole or not at
  // all, so one byte stays free. With 1 byte free only the id goes in. Null data is noticed by
  // AppendBytes after id and length are written, which leaves 2 bytes. The log names id 300 in
  // full, not its low byte.
  const Case cases[] = {
      {"data field, data does not fit",
       kZrMaxDatagram - 2,
       [&](UDPPacket& p) { return p.AppendDataField(9, &one, 1); },
       kErrPacketSize,
       {"AppendBytes: Out of packet size.", "AppendDataField: Failed to append data."},
       kZrMaxDatagram},
      {"data field, length does not fit",
       kZrMaxDatagram - 1,
       [&](UDPPacket& p) { return p.AppendDataField(9, &one, 1); },
       kErrPacketSize,
       {"AppendByte: Out of packet size.", "AppendDataField: Failed to append size 1."},
       kZrMaxDatagram},
      {"data field, id does not fit",
       kZrMaxDatagram,
       [&](UDPPacket& p) { return p.AppendDataField(300, &one, 1); },
       kErrPacketSize,
       {"AppendByte: Out of packet size.", "AppendDataField: Failed to append type 300."},
       kZrMaxDatagram},
      {"data field, null data",
       0,
       [](UDPPacket& p) { return p.AppendDataField(5, nullptr, 3); },
       kErrParam,
       {"AppendBytes: Null pointer.", "AppendDataField: Failed to append data."},
       2},
      {"value field, value does not fit",
       kZrMaxDatagram - 3,
       [](UDPPacket& p) { return p.AppendValField(61, 7); },
       kErrPacketSize,
       {"AppendBytes: Out of packet size.", "AppendValField: Failed to append data."},
       kZrMaxDatagram - 1},
      {"value field, length does not fit",
       kZrMaxDatagram - 1,
       [](UDPPacket& p) { return p.AppendValField(61, 7); },
       kErrPacketSize,
       {"AppendByte: Out of packet size.", "AppendValField: Failed to append size 4."},
       kZrMaxDatagram},
      {"value field, id does not fit",
       kZrMaxDatagram,
       [](UDPPacket& p) { return p.AppendValField(61, 7); },
       kErrPacketSize,
       {"AppendByte: Out of packet size.", "AppendValField: Failed to append type 61."},
       kZrMaxDatagram},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UDPPacket packet;
    // An empty vector's data() may be null, which AppendBytes refuses, so a case with zero bytes
    // in use must skip the padding.
    if (c.inUse > 0) FillTo(packet, c.inUse);
    // Capture starts after the padding so that the log holds only the lines of the call under
    // test.
    zrtest::LogCapture log;
    EXPECT_EQ(c.call(packet), c.result);
    EXPECT_EQ(CodecLog(log), c.log);
    EXPECT_EQ(packet.Length(), c.lengthAfter);
  }
}

// Appending fields directly does not make a packet ready to hand out, so UDPPacketGet reports a
// state error. The values -7 and 0xA5 are markers that show neither output was touched.
TEST(UDPPacketGet, RefusesANewBuilderSilently) {
  UDPPacket packet;
  const unsigned char data = 1;
  ASSERT_EQ(packet.AppendDataField(1, &data, 1), kOk);
  Bytes dest(kZrMaxDatagram, 0xA5);
  int length = -7;
  zrtest::LogCapture log;
  EXPECT_EQ(packet.UDPPacketGet(dest.data(), length), kErrState);
  EXPECT_EQ(length, -7);
  EXPECT_EQ(dest, Bytes(kZrMaxDatagram, 0xA5));
  EXPECT_TRUE(CodecLog(log).empty());
}

}  // namespace
