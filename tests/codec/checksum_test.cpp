// The XOR checksum routine that the builder and the parser share.
#include <gtest/gtest.h>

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
    unsigned char sum = 0xA5;
    EXPECT_EQ(CalChkSum(c.bytes.data(), c.count, &sum), 0);
    EXPECT_EQ(sum, c.sum);
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST(CalChkSum, RefusesNullDataAndOversizedCounts) {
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
    EXPECT_EQ(sum, 0xA5);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].source, "udppacket");
    EXPECT_EQ(lines[0].function, "CalChkSum");
    EXPECT_EQ(lines[0].message, "Invalid param.");
  }
}

}  // namespace
