// Saves datagrams to a capture file that Wireshark and tshark open: each
// payload goes out as one raw IPv4/UDP packet whose headers carry the real
// addresses and ports, so a capture shows who sent what to whom.
#ifndef ZRCOMM_TOOLS_PCAP_PCAP_WRITER_H
#define ZRCOMM_TOOLS_PCAP_PCAP_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>

struct pcap;
struct pcap_dumper;

class PcapWriter {
 public:
  PcapWriter() = default;
  ~PcapWriter();
  PcapWriter(const PcapWriter&) = delete;
  PcapWriter& operator=(const PcapWriter&) = delete;

  // Creates (or truncates) the capture file. On failure returns false and,
  // when error is not null, says why; an open file is closed first.
  bool Open(const std::string& path, std::string* error);

  // Appends one packet stamped with the current time and flushes it, so
  // that the file stays readable when the program is interrupted. Does
  // nothing while closed, or for a payload too large for one IPv4 packet.
  void Write(uint32_t srcIpHostOrder, uint16_t srcPort, uint32_t dstIpHostOrder, uint16_t dstPort,
             const unsigned char* payload, size_t length);

  // May be repeated.
  void Close();

  bool IsOpen() const { return dumper_ != nullptr; }

  // Largest payload that fits one IPv4 packet behind the two headers.
  static constexpr size_t kMaxPayload = 65535 - 20 - 8;

 private:
  pcap* pcap_ = nullptr;
  pcap_dumper* dumper_ = nullptr;
  uint16_t nextIpId_ = 1;
};

#endif  // ZRCOMM_TOOLS_PCAP_PCAP_WRITER_H
