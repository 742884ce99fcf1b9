// --pcap: every datagram that an endpoint sends or receives, with its real
// addresses and ports as the endpoint's observer reports them, saved to a
// capture file for Wireshark.
#ifndef ZRCOMM_TOOLS_ZRCOMM_CAPTURE_PACKET_LOG_H
#define ZRCOMM_TOOLS_ZRCOMM_CAPTURE_PACKET_LOG_H

#include <zrcomm/endpoint.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zrtool {

// A capture that a long session keeps bounded: split into parts, a new one
// begun when the newest holds its share of the bytes or the packets, the
// oldest removed when there are more than `parts`.
struct CaptureBound {
  uint64_t bytes = 32u << 20;
  uint64_t packets = 200000;
  size_t parts = 4;
};

class PacketLog {
 public:
  PacketLog();
  ~PacketLog();
  PacketLog(const PacketLog&) = delete;
  PacketLog& operator=(const PacketLog&) = delete;

  // Does nothing for an empty path; throws ToolError when the file cannot
  // be written or the tool was built without capture support.
  void Open(const std::string& path);
  // As Open, into files DIRECTORY/part-N.pcap held to `bound`; they are
  // removed with the log.
  void OpenBounded(const std::string& directory, CaptureBound bound);

  // Each part's own file header, which a reader of them all skips after
  // the first.
  static constexpr uint64_t kFileHeaderBytes = 24;
  struct Part {
    std::string path;
    uint64_t size;  // of whole packets written so far
  };
  // A bounded capture's parts, oldest first; each a capture of its own.
  std::vector<Part> Parts() const;

  // Records every datagram of the endpoint from now on, while open. The
  // log must outlive the endpoint's traffic.
  void Watch(ZrEndpoint& endpoint);
  // Records one datagram, as Watch does for each.
  void Record(const ZrPacketEvent& event);

 private:
  struct Writer;
  std::unique_ptr<Writer> writer_;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CAPTURE_PACKET_LOG_H
