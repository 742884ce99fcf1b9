// --pcap: every datagram that an endpoint sends or receives, with its real
// addresses and ports as the endpoint's observer reports them, saved to a
// capture file for Wireshark.
#ifndef ZRCOMM_TOOLS_ZRCOMM_CAPTURE_PACKET_LOG_H
#define ZRCOMM_TOOLS_ZRCOMM_CAPTURE_PACKET_LOG_H

#include <zrcomm/endpoint.h>

#include <memory>
#include <string>

#include "cli/cli.h"

namespace zrtool {

class PacketLog {
 public:
  PacketLog();
  ~PacketLog();
  PacketLog(const PacketLog&) = delete;
  PacketLog& operator=(const PacketLog&) = delete;

  // Does nothing for an empty path; throws ToolError when the file cannot
  // be written or the tool was built without capture support.
  void Open(const std::string& path);

  // Records every datagram of the endpoint from now on, while open. The
  // log must outlive the endpoint's traffic.
  void Watch(ZrEndpoint& endpoint);

 private:
  void Record(const ZrPacketEvent& event);

  struct Writer;
  std::unique_ptr<Writer> writer_;
};

void AddPcapOption(CLI::App& command, std::string& path);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CAPTURE_PACKET_LOG_H
