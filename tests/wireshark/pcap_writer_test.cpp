// PcapWriter, read back with libpcap.
#include "pcap_writer.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Owns its bytes, because libpcap lends packet data only until the next read or the close.
struct Packet {
  pcap_pkthdr header;
  Bytes bytes;
};

// When the file cannot be opened this records a failure, returns no packets and leaves *linkType
// as it was, which is why callers preset it to -1.
std::vector<Packet> ReadCapture(const std::string& path, int* linkType) {
  char error[PCAP_ERRBUF_SIZE];
  pcap_t* capture = pcap_open_offline(path.c_str(), error);
  EXPECT_NE(capture, nullptr) << error;
  std::vector<Packet> packets;
  if (capture == nullptr) return packets;
  *linkType = pcap_datalink(capture);
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  // pcap_next_ex returns 1 for a packet and a negative value at the end of the file or on an
  // error, so both end the loop and the tests compare the number of packets.
  while (pcap_next_ex(capture, &header, &data) == 1) {
    packets.push_back(Packet{*header, Bytes(data, data + header->caplen)});
  }
  pcap_close(capture);
  return packets;
}

unsigned Be16(const unsigned char* p) {
  return (unsigned{p[0]} << 8) | p[1];
}
uint32_t Be32(const unsigned char* p) {
  return (uint32_t{Be16(p)} << 16) | Be16(p + 2);
}

// The ones' complement sum over a header that carries its checksum is all ones.
unsigned HeaderSum(const unsigned char* header) {
  uint32_t sum = 0;
  for (int i = 0; i < 20; i += 2) sum += Be16(header + i);
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  // Carries were folded back into the low 16 bits: 0x2FFFD becomes 0xFFFD + 2 = 0xFFFF.
  return sum;
}

class PcapWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/zrcomm-pcap-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/capture.pcap";
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the capture has to go first. Where a test made no
    // file, unlink simply fails.
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
  std::string path_;
};

TEST_F(PcapWriterTest, WritesEachPayloadAsOneIpv4UdpPacket) {
  struct Case {
    uint32_t srcIp;
    uint16_t srcPort;
    uint32_t dstIp;
    uint16_t dstPort;
    Bytes payload;
  };
  // The payloads of 11, 1500 and 0 bytes give packets of 39, 1528 and 28 bytes. The ports reach
  // both 1 and 65535.
  const std::vector<Case> cases = {
      {0xC6120001, 19998, 0xFFFFFFFF, 19999, Bytes{1, 2, 1, 2, 'K', 'a', 'R', 'u', 0x22, 1, 0}},
      {0xC6120002, 19999, 0xC6120001, 19998, Bytes(1500, 0xA5)},
      {0x7F000001, 1, 0x7F000001, 65535, Bytes{}},
  };
  PcapWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(path_, &error)) << error;
  for (const Case& c : cases) {
    writer.Write(c.srcIp, c.srcPort, c.dstIp, c.dstPort, c.payload.data(), c.payload.size());
  }
  writer.Close();

  int linkType = -1;
  const std::vector<Packet> packets = ReadCapture(path_, &linkType);
  EXPECT_EQ(linkType, DLT_RAW);
  // Fatal on a mismatch, because the loop uses the case index for packets too.
  ASSERT_EQ(packets.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    const Packet& p = packets[i];
    const size_t size = 28 + c.payload.size();
    // Fatal as well: the reads at fixed offsets below rely on at least 28 captured bytes.
    ASSERT_EQ(p.header.caplen, size);
    EXPECT_EQ(p.header.len, size);
    const unsigned char* ip = p.bytes.data();
    EXPECT_EQ(ip[0], 0x45);  // IPv4, no options
    EXPECT_EQ(Be16(ip + 2), size);
    EXPECT_EQ(ip[9], 17);  // UDP
    EXPECT_EQ(HeaderSum(ip), 0xFFFFu);
    EXPECT_EQ(Be32(ip + 12), c.srcIp);
    EXPECT_EQ(Be32(ip + 16), c.dstIp);
    const unsigned char* udp = ip + 20;
    EXPECT_EQ(Be16(udp), c.srcPort);
    EXPECT_EQ(Be16(udp + 2), c.dstPort);
    // The UDP length counts its own 8-byte header, so the empty payload gives 8.
    EXPECT_EQ(Be16(udp + 4), 8 + c.payload.size());
    EXPECT_EQ(Bytes(udp + 8, udp + 8 + c.payload.size()), c.payload);
    if (i > 0) {
      const auto& before = packets[i - 1].header.ts;
      // Equal times pass, since two packets can be written within one microsecond.
      EXPECT_TRUE(p.header.ts.tv_sec > before.tv_sec ||
                  (p.header.ts.tv_sec == before.tv_sec && p.header.ts.tv_usec >= before.tv_usec));
    }
  }
}

// Each packet is flushed when written, so a capture of a program that is
// then interrupted is complete up to its last packet.
TEST_F(PcapWriterTest, PacketsAreInTheFileBeforeClose) {
  PcapWriter writer;
  ASSERT_TRUE(writer.Open(path_, nullptr));
  const Bytes payload(40, 7);
  writer.Write(1, 2, 3, 4, payload.data(), payload.size());
  int linkType = -1;
  // The writer is still open here, so the packet can only be found through the flush in Write.
  EXPECT_EQ(ReadCapture(path_, &linkType).size(), 1u);
}

TEST_F(PcapWriterTest, SkipsPayloadsLargerThanOneIpv4Packet) {
  PcapWriter writer;
  ASSERT_TRUE(writer.Open(path_, nullptr));
  // The total of 65535 expected below less 28 header bytes makes this 65507 bytes. The fill values
  // 1 and 2 tell the two payloads apart.
  const Bytes largest(PcapWriter::kMaxPayload, 1);
  const Bytes tooLarge(PcapWriter::kMaxPayload + 1, 2);
  // Written first, so that the test also shows a skipped payload leaves the writer usable.
  writer.Write(1, 2, 3, 4, tooLarge.data(), tooLarge.size());
  writer.Write(1, 2, 3, 4, largest.data(), largest.size());
  writer.Close();
  int linkType = -1;
  const std::vector<Packet> packets = ReadCapture(path_, &linkType);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].header.len, 65535u);
  EXPECT_EQ(packets[0].bytes.back(), 1);
}

TEST_F(PcapWriterTest, ReopeningStartsTheFileAfresh) {
  PcapWriter writer;
  const Bytes payload(10, 3);
  ASSERT_TRUE(writer.Open(path_, nullptr));
  writer.Write(1, 2, 3, 4, payload.data(), payload.size());
  writer.Write(1, 2, 3, 4, payload.data(), payload.size());
  // Opened again without Close: Open ends the running capture itself and truncates the file, so
  // one packet remains and not three.
  ASSERT_TRUE(writer.Open(path_, nullptr));
  writer.Write(1, 2, 3, 4, payload.data(), payload.size());
  writer.Close();
  // A second Close finds both handles null and does nothing.
  writer.Close();
  EXPECT_FALSE(writer.IsOpen());
  int linkType = -1;
  EXPECT_EQ(ReadCapture(path_, &linkType).size(), 1u);
}

TEST_F(PcapWriterTest, OpenFailureSaysWhyAndWritesNothing) {
  PcapWriter writer;
  std::string error;
  // The directory does not exist, and opening a dump file does not create it.
  EXPECT_FALSE(writer.Open(dir_ + "/missing/capture.pcap", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(writer.IsOpen());
  const Bytes payload(10, 3);
  writer.Write(1, 2, 3, 4, payload.data(), payload.size());  // harmless while closed
  EXPECT_NE(access((dir_ + "/missing/capture.pcap").c_str(), F_OK), 0);
}

}  // namespace
