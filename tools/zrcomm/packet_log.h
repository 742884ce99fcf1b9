// --pcap: every datagram that a subcommand sends or receives, with its real
// addresses and ports, saved to a capture file for Wireshark.
#ifndef ZRCOMM_TOOLS_ZRCOMM_PACKET_LOG_H
#define ZRCOMM_TOOLS_ZRCOMM_PACKET_LOG_H

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"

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

  void Record(in_addr source, uint16_t sourcePort, in_addr destination, uint16_t destinationPort,
              const std::vector<unsigned char>& datagram);

 private:
  struct Writer;
  std::unique_ptr<Writer> writer_;
};

void AddPcapOption(CLI::App& command, std::string& path);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_PACKET_LOG_H
