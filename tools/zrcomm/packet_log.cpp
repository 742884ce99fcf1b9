/*
 * Writes datagrams to a capture file through a writer that exists only once Open has succeeded
 * with a path; until then Record returns at once, so a caller can record without asking whether
 * capturing is on. Without ZRCOMM_HAVE_PCAP, Open throws for any path that is not empty and Record
 * does nothing.
 */
#include "packet_log.h"

#include <arpa/inet.h>

#if defined(ZRCOMM_HAVE_PCAP)
#include "pcap_writer.h"
#endif

namespace zrtool {

#if defined(ZRCOMM_HAVE_PCAP)
struct PacketLog::Writer {
  PcapWriter pcap;
};
#else
struct PacketLog::Writer {};
#endif

// Defined here because unique_ptr needs the complete Writer to destroy it.
PacketLog::PacketLog() = default;
PacketLog::~PacketLog() = default;

void PacketLog::Open(const std::string& path) {
  if (path.empty()) return;
#if defined(ZRCOMM_HAVE_PCAP)
  auto writer = std::make_unique<Writer>();
  std::string error;
  if (!writer->pcap.Open(path, &error)) throw ToolError("cannot write " + path + ": " + error);
  // Stored only after the file opened, so a failed Open leaves the log as it was.
  writer_ = std::move(writer);
#else
  throw ToolError("this zrcomm was built without capture support (libpcap)");
#endif
}

void PacketLog::Record(in_addr source, uint16_t sourcePort, in_addr destination,
                       uint16_t destinationPort, const std::vector<unsigned char>& datagram) {
#if defined(ZRCOMM_HAVE_PCAP)
  if (writer_ == nullptr) return;
  // The addresses arrive in network byte order and are turned to host order; the ports are passed
  // on unchanged.
  writer_->pcap.Write(ntohl(source.s_addr), sourcePort, ntohl(destination.s_addr), destinationPort,
                      datagram.data(), datagram.size());
#else
  (void)source;
  (void)sourcePort;
  (void)destination;
  (void)destinationPort;
  (void)datagram;
#endif
}

void AddPcapOption(CLI::App& command, std::string& path) {
  command.add_option("--pcap", path,
                     "Also save every datagram sent and received, with its addresses and ports, "
                     "to this capture file (pcap, for Wireshark)");
}

}  // namespace zrtool
