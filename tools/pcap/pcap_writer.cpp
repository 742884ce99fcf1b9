/*
 * Saves UDP payloads as a capture file, making up the IPv4 and UDP headers around each one. Open
 * creates two libpcap handles, Write needs the dump handle and does nothing without it, and Close
 * releases both. Each packet is stamped with the current time and flushed at once.
 */
#include "pcap_writer.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

constexpr size_t kIpHeaderSize = 20;
constexpr size_t kUdpHeaderSize = 8;
constexpr uint8_t kIpVersion4NoOptions = 0x45;
constexpr uint8_t kDefaultTtl = 64;
constexpr uint8_t kProtocolUdp = 17;
constexpr uint16_t kDontFragment = 0x4000;

void PutBe16(unsigned char* at, uint16_t value) {
  at[0] = static_cast<unsigned char>(value >> 8);
  at[1] = static_cast<unsigned char>(value);
}

void PutBe32(unsigned char* at, uint32_t value) {
  PutBe16(at, static_cast<uint16_t>(value >> 16));
  PutBe16(at + 2, static_cast<uint16_t>(value));
}

// The ones' complement sum of the header's 16-bit words, as IPv4 wants it.
uint16_t IpHeaderChecksum(const unsigned char* header) {
  uint32_t sum = 0;
  for (size_t i = 0; i < kIpHeaderSize; i += 2) sum += (uint32_t{header[i]} << 8) | header[i + 1];
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  // Inverted so that the header, summed again with this value in place, gives 0xFFFF.
  return static_cast<uint16_t>(~sum);
}

}  // namespace

PcapWriter::~PcapWriter() {
  Close();
}

bool PcapWriter::Open(const std::string& path, std::string* error) {
  // Ends a capture still running, so that its handles are not lost when the new ones are stored.
  Close();
  // Raw IP needs no invented link-layer addresses.
  pcap_ = pcap_open_dead(DLT_RAW, 65535);
  if (pcap_ == nullptr) {
    if (error != nullptr) *error = "cannot create a raw IPv4 capture";
    return false;
  }
  dumper_ = pcap_dump_open(pcap_, path.c_str());
  if (dumper_ == nullptr) {
    // The message belongs to pcap_, so it is copied before Close frees that handle.
    if (error != nullptr) *error = pcap_geterr(pcap_);
    Close();
    return false;
  }
  return true;
}

void PcapWriter::Write(uint32_t srcIpHostOrder, uint16_t srcPort, uint32_t dstIpHostOrder,
                       uint16_t dstPort, const unsigned char* payload, size_t length) {
  if (dumper_ == nullptr || length > kMaxPayload || (payload == nullptr && length > 0)) return;

  // Starts out all zero, so the fields not set below, among them the UDP checksum, go out as zero.
  std::vector<unsigned char> packet(kIpHeaderSize + kUdpHeaderSize + length);
  unsigned char* ip = packet.data();
  ip[0] = kIpVersion4NoOptions;
  PutBe16(ip + 2, static_cast<uint16_t>(packet.size()));
  PutBe16(ip + 4, nextIpId_++);
  PutBe16(ip + 6, kDontFragment);
  ip[8] = kDefaultTtl;
  ip[9] = kProtocolUdp;
  PutBe32(ip + 12, srcIpHostOrder);
  PutBe32(ip + 16, dstIpHostOrder);
  // Comes last, because the sum covers the other header fields and needs its own two bytes to be
  // zero still.
  PutBe16(ip + 10, IpHeaderChecksum(ip));

  unsigned char* udp = ip + kIpHeaderSize;
  PutBe16(udp, srcPort);
  PutBe16(udp + 2, dstPort);
  PutBe16(udp + 4, static_cast<uint16_t>(kUdpHeaderSize + length));
  // A UDP checksum of zero means "not computed", which IPv4 allows.
  if (length > 0) std::copy(payload, payload + length, udp + kUdpHeaderSize);

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  pcap_pkthdr header{};
  header.ts.tv_sec = now.tv_sec;
  header.ts.tv_usec = static_cast<suseconds_t>(now.tv_nsec / 1000);
  header.caplen = static_cast<bpf_u_int32>(packet.size());
  header.len = header.caplen;
  pcap_dump(reinterpret_cast<u_char*>(dumper_), &header, packet.data());
  pcap_dump_flush(dumper_);
}

void PcapWriter::Close() {
  // The null pointers let Close run again, as it does from Open and the destructor, without
  // releasing anything twice.
  if (dumper_ != nullptr) {
    pcap_dump_close(dumper_);
    dumper_ = nullptr;
  }
  if (pcap_ != nullptr) {
    pcap_close(pcap_);
    pcap_ = nullptr;
  }
}
