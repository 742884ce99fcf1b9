#include "capture/packet_log.h"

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

PacketLog::PacketLog() = default;
PacketLog::~PacketLog() = default;

void PacketLog::Open(const std::string& path) {
  if (path.empty()) return;
#if defined(ZRCOMM_HAVE_PCAP)
  auto writer = std::make_unique<Writer>();
  std::string error;
  if (!writer->pcap.Open(path, &error)) throw ToolError("cannot write " + path + ": " + error);
  writer_ = std::move(writer);
#else
  throw ToolError("this zrcomm was built without capture support (libpcap)");
#endif
}

void PacketLog::Watch(ZrEndpoint& endpoint) {
  if (writer_ == nullptr) return;
  endpoint.SetObserver([this](const ZrPacketEvent& event) { Record(event); });
}

void PacketLog::Record(const ZrPacketEvent& event) {
#if defined(ZRCOMM_HAVE_PCAP)
  const sockaddr_in& source = event.sent ? event.local : event.remote;
  const sockaddr_in& destination = event.sent ? event.remote : event.local;
  writer_->pcap.Write(ntohl(source.sin_addr.s_addr), ntohs(source.sin_port),
                      ntohl(destination.sin_addr.s_addr), ntohs(destination.sin_port), event.data,
                      event.size);
#else
  (void)event;
#endif
}

void AddPcapOption(CLI::App& command, std::string& path) {
  command
      .add_option("--pcap", path,
                  "Also save every datagram sent and received, with its addresses and ports, "
                  "to this capture file (pcap, for Wireshark)")
      ->type_name("FILE");
}

}  // namespace zrtool
