/*
 * Walks a capture file and passes on the UDP payloads it finds. The link type, read once per file,
 * decides where the IPv4 header starts; ParseUdp then checks the stated lengths against the
 * captured bytes before it copies anything. Packets that fail either step are counted and passed
 * over, while an unknown link type or a read error ends the whole call.
 */
#include "pcap_reader.h"

#include <pcap/pcap.h>

namespace {

constexpr size_t kEthernetHeaderSize = 14;
constexpr size_t kLinuxCookedHeaderSize = 16;
constexpr uint16_t kEtherTypeIPv4 = 0x0800;
constexpr uint8_t kProtocolUdp = 17;
constexpr size_t kUdpHeaderSize = 8;
constexpr uint16_t kFragmentOffsetMask = 0x1FFF;

uint16_t Be16(const unsigned char* at) {
  return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

uint32_t Be32(const unsigned char* at) {
  return uint32_t{Be16(at)} << 16 | Be16(at + 2);
}

// Where the IPv4 header starts behind the link layer, or -1 for a packet
// that carries no IPv4.
long IpOffset(int linkType, const unsigned char* data, size_t length) {
  switch (linkType) {
    case DLT_RAW:
      return 0;
    case DLT_EN10MB:
      // The length is tested first, so the type field is read only when it was captured.
      if (length < kEthernetHeaderSize || Be16(data + 12) != kEtherTypeIPv4) return -1;
      return kEthernetHeaderSize;
    case DLT_LINUX_SLL:
      if (length < kLinuxCookedHeaderSize || Be16(data + 14) != kEtherTypeIPv4) return -1;
      return kLinuxCookedHeaderSize;
    default:
      return -1;
  }
}

bool ParseUdp(const unsigned char* data, size_t length, CapturedDatagram* out) {
  if (length < 20 || (data[0] >> 4) != 4) return false;
  const size_t headerSize = size_t{data[0] & 0x0Fu} * 4;
  const size_t total = Be16(data + 2);
  // The packet may be shorter than the captured data, as short Ethernet frames are padded: 4
  // payload bytes make a packet of 32 in a frame that carries 46.
  if (headerSize < 20 || total < headerSize + kUdpHeaderSize || total > length) return false;
  // The mask drops the flag bits, so a packet marked "don't fragment" (0x4000) still counts as
  // offset 0.
  if (data[9] != kProtocolUdp || (Be16(data + 6) & kFragmentOffsetMask) != 0) return false;
  const unsigned char* udp = data + headerSize;
  const size_t udpLength = Be16(udp + 4);
  if (udpLength < kUdpHeaderSize || headerSize + udpLength > total) return false;
  out->srcIpHostOrder = Be32(data + 12);
  out->dstIpHostOrder = Be32(data + 16);
  out->srcPort = Be16(udp);
  out->dstPort = Be16(udp + 2);
  out->payload.assign(udp + kUdpHeaderSize, udp + udpLength);
  return true;
}

}  // namespace

bool ReadCapturedDatagrams(const std::string& path,
                           const std::function<void(const CapturedDatagram&)>& onDatagram,
                           int* skipped, std::string* error) {
  char message[PCAP_ERRBUF_SIZE] = {};
  pcap_t* capture = pcap_open_offline(path.c_str(), message);
  if (capture == nullptr) {
    *error = message;
    return false;
  }
  const int linkType = pcap_datalink(capture);
  if (linkType != DLT_RAW && linkType != DLT_EN10MB && linkType != DLT_LINUX_SLL) {
    *error = std::string("link type ") + pcap_datalink_val_to_name(linkType) +
             " is not raw IPv4, Ethernet or Linux cooked";
    pcap_close(capture);
    return false;
  }
  pcap_pkthdr* header = nullptr;
  const unsigned char* data = nullptr;
  int next = 0;
  while ((next = pcap_next_ex(capture, &header, &data)) == 1) {
    CapturedDatagram datagram;
    const long ip = IpOffset(linkType, data, header->caplen);
    if (ip < 0 || !ParseUdp(data + ip, header->caplen - static_cast<size_t>(ip), &datagram)) {
      // Adds to the caller's count without resetting it, so the caller sets the start value.
      ++*skipped;
      continue;
    }
    // The datagram lives only for this round, so a callback that wants to keep it must copy it.
    onDatagram(datagram);
  }
  // By now the datagrams before the damaged place have already been delivered.
  if (next == PCAP_ERROR) *error = pcap_geterr(capture);
  pcap_close(capture);
  return next != PCAP_ERROR;
}
