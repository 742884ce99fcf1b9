// A bounded capture keeps the newest datagrams in parts that together stay
// within the bound, and its parts joined (each after the first without its
// file header) read as one capture.
#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/packet_log.h"

namespace zrtool {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The first byte of each payload in the capture at `path`.
std::vector<int> FirstBytes(const std::string& path) {
  char error[PCAP_ERRBUF_SIZE] = {};
  pcap_t* capture = pcap_open_offline(path.c_str(), error);
  EXPECT_NE(capture, nullptr) << error;
  std::vector<int> firsts;
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  while (capture != nullptr && pcap_next_ex(capture, &header, &data) == 1) {
    firsts.push_back(header->caplen > 28 ? data[28] : -1);  // after the IPv4 and UDP headers
  }
  if (capture != nullptr) pcap_close(capture);
  return firsts;
}

TEST(BoundedCapture, KeepsTheNewestWithinItsBoundAndJoinsIntoOneCapture) {
  char directory[] = "/tmp/zrcomm-capture-test-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const struct Case {
    const char* what;
    CaptureBound bound;
    size_t datagrams;
  } cases[] = {
      {"bounded by bytes", {4 * 1044, 1000, 2}, 100},
      {"bounded by packets", {1 << 20, 6, 3}, 100},
      {"within the bound", {1 << 20, 1000, 4}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PacketLog::Part> parts;
    {
      PacketLog log;
      log.OpenBounded(directory, c.bound);
      std::vector<unsigned char> payload(1000);
      for (size_t i = 0; i < c.datagrams; ++i) {
        payload[0] = static_cast<unsigned char>(i);
        ZrPacketEvent event;
        event.sent = i % 2 == 0;
        event.data = payload.data();
        event.size = payload.size();
        log.Record(event);
      }
      parts = log.Parts();
      ASSERT_FALSE(parts.empty());
      EXPECT_LE(parts.size(), c.bound.parts);
      std::string joined;
      uint64_t total = 0;
      for (size_t i = 0; i < parts.size(); ++i) {
        const std::string bytes = Slurp(parts[i].path);
        EXPECT_EQ(bytes.size(), parts[i].size) << parts[i].path;
        joined += i == 0 ? bytes : bytes.substr(PacketLog::kFileHeaderBytes);
        total += parts[i].size;
      }
      EXPECT_LE(total, c.bound.bytes + c.bound.parts * PacketLog::kFileHeaderBytes + 1044);
      const std::string path = std::string(directory) + "/joined.pcap";
      std::ofstream(path, std::ios::binary) << joined;
      const std::vector<int> firsts = FirstBytes(path);
      unlink(path.c_str());
      // The newest datagrams, in order, the last one among them.
      ASSERT_FALSE(firsts.empty());
      EXPECT_EQ(firsts.back(), static_cast<int>(c.datagrams - 1));
      for (size_t i = 1; i < firsts.size(); ++i) EXPECT_EQ(firsts[i], firsts[i - 1] + 1);
      if (c.datagrams <= 10) {
        EXPECT_EQ(firsts.size(), c.datagrams);
      } else {
        EXPECT_LT(firsts.size(), c.datagrams);
      }
    }
    // The log removes its parts.
    for (const PacketLog::Part& part : parts) EXPECT_NE(access(part.path.c_str(), F_OK), 0);
  }
  EXPECT_EQ(rmdir(directory), 0);
}

}  // namespace
}  // namespace zrtool
