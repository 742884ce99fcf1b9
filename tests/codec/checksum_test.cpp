// The XOR checksum routine that the builder and the parser share.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "udppacket/checksum.h"
#include "zrcomm/udppacket.h"

namespace {

TEST(CalChkSum, XorsTheBytes) {
  struct Case {
    std::vector<unsigned char> bytes;
    int32_t count;
    unsigned char sum;
  };
  // 0x61 ^ 0x62 is 0x03, and 0x03 ^ 0x63 is 0x60. Equal bytes cancel in pairs, so the full,
  // even-sized run of 0x01 gives 0, while one byte fewer leaves a single 0x81.
  const Case cases[] = {
      {{'a', 'b', 'c'}, 3, 0x60},
      {{'a', 'b', 'c'}, 0, 0x00},
      {{'a', 'b', 'c'}, -5, 0x00},
      {{0xFF, 0x0F, 0xF0}, 3, 0x00},
      {std::vector<unsigned char>(kZrMaxDatagram, 0x01), kZrMaxDatagram, 0x00},
      {std::vector<unsigned char>(kZrMaxDatagram - 1, 0x81), kZrMaxDatagram - 1, 0x81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    zrtest::LogCapture log;
    // A starting value that no case expects shows that the routine overwrites sum instead of
    // combining with it, also when the count is 0 or negative.
    unsigned char sum = 0xA5;
    EXPECT_EQ(CalChkSum(c.bytes.data(), c.count, &sum), 0);
    EXPECT_EQ(sum, c.sum);
    EXPECT_TRUE(log.Lines().empty());
  }
}

// The routine combines long runs a block at a time: every length around
// the block sizes, from every alignment, must give the XOR of its bytes.
TEST(CalChkSum, EveryLengthAndAlignmentGivesTheXorOfItsBytes) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<unsigned char> bytes(400);
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
  // Sixteen consecutive starts cover every address remainder modulo 16, wherever the vector's
  // storage begins. The counts run up to the end of the data: 400 from start 0, 385 from start 15.
  for (size_t start = 0; start < 16; ++start) {
    for (int32_t count = 0; start + static_cast<size_t>(count) <= bytes.size(); ++count) {
      unsigned char expected = 0;
      for (int32_t i = 0; i < count; ++i) expected ^= bytes[start + static_cast<size_t>(i)];
      unsigned char sum = 0xA5;
      ASSERT_EQ(CalChkSum(bytes.data() + start, count, &sum), 0);
      ASSERT_EQ(sum, expected) << count << " bytes from offset " << start;
    }
  }
}

TEST(CalChkSum, RefusesNullDataAndOversizedCounts) {
  // One byte more than the limit, so the oversized count still describes memory that exists.
  const std::vector<unsigned char> bytes(kZrMaxDatagram + 1, 0x01);
  struct Case {
    const char* name;
    const unsigned char* data;
    int32_t count;
  };
  const Case cases[] = {
      {"count above the datagram size", bytes.data(), kZrMaxDatagram + 1},
      {"null data", nullptr, 3},
      {"null data, no bytes", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zrtest::LogCapture log;
    unsigned char sum = 0xA5;
    EXPECT_EQ(CalChkSum(c.data, c.count, &sum), -1);
    // A refused call must leave the caller's sum as it was.
    EXPECT_EQ(sum, 0xA5);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].source, "udppacket");
    EXPECT_EQ(lines[0].function, "CalChkSum");
    EXPECT_EQ(lines[0].message, "Invalid param.");
  }
}

}  // namespace
