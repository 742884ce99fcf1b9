// Reads the UDP datagrams of a capture file, as the writer saves them (raw
// IPv4) or as tcpdump and Wireshark save them from Ethernet or the Linux
// "any" device: each with its addresses and ports, for decode.
#ifndef ZRCOMM_TOOLS_PCAP_PCAP_READER_H
#define ZRCOMM_TOOLS_PCAP_PCAP_READER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CapturedDatagram {
  uint32_t srcIpHostOrder = 0;
  uint16_t srcPort = 0;
  uint32_t dstIpHostOrder = 0;
  uint16_t dstPort = 0;
  std::vector<unsigned char> payload;
};

// Calls onDatagram for each UDP/IPv4 packet in order; other packets, and
// fragments after the first, are counted in *skipped. False, with why in
// *error, when the file cannot be read or has a link type not handled.
bool ReadCapturedDatagrams(const std::string& path,
                           const std::function<void(const CapturedDatagram&)>& onDatagram,
                           int* skipped, std::string* error);

#endif  // ZRCOMM_TOOLS_PCAP_PCAP_READER_H
