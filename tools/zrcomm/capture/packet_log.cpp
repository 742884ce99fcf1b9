/*
 * Writes the packets an endpoint sends and receives to a capture: either one file that stays, or a
 * rolling set of parts kept within a bound. Opening builds a Writer and installs it only on
 * success. Watch must follow, since without a writer it sets no observer; from then on each packet
 * event reaches Record, which starts a new part when the current one is full.
 */
#include "capture/packet_log.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <deque>
#include <mutex>

#include "base/errors.h"

#if defined(ZRCOMM_HAVE_PCAP)
#include "pcap_writer.h"
#endif

namespace zrtool {

#if defined(ZRCOMM_HAVE_PCAP)
namespace {

// 16 bytes of record header, 20 of IPv4 and 8 of UDP.
constexpr uint64_t kPacketHeaderBytes = 44;  // pcap's record header, IPv4 and UDP

}  // namespace

struct PacketLog::Writer {
  PcapWriter pcap;
  // A bounded capture's parts; the newest is the one being written.
  bool bounded = false;
  std::string directory;
  CaptureBound bound;
  // Guards the list of parts and their counters, so that Parts never copies the list while Record
  // changes it. A single-file capture does not take it.
  mutable std::mutex mutex;
  std::deque<Part> parts;
  uint64_t partPackets = 0;
  uint64_t nextPart = 0;

  // Starts the next part before deleting the oldest: with a bound of 3 parts, opening part-3
  // removes part-0. Once the writer is installed, the caller must hold the mutex.
  void Begin() {
    const std::string path = directory + "/part-" + std::to_string(nextPart++) + ".pcap";
    std::string error;
    if (!pcap.Open(path, &error)) throw ToolError("cannot write " + path + ": " + error);
    parts.push_back(Part{path, PacketLog::kFileHeaderBytes});
    partPackets = 0;
    while (parts.size() > bound.parts) {
      unlink(parts.front().path.c_str());
      parts.pop_front();
    }
  }
  ~Writer() {
    pcap.Close();
    // A bounded capture's files go away with the log. Open adds nothing to the list, so a single
    // file stays on disk.
    for (const Part& part : parts) unlink(part.path.c_str());
  }
};
#else
struct PacketLog::Writer {};
#endif

PacketLog::PacketLog() = default;
PacketLog::~PacketLog() = default;

void PacketLog::OpenBounded(const std::string& directory, CaptureBound bound) {
#if defined(ZRCOMM_HAVE_PCAP)
  auto writer = std::make_unique<Writer>();
  writer->bounded = true;
  writer->directory = directory;
  writer->bound = bound;
  // At least one part is needed: Begin would otherwise drop the part it has just opened, and
  // Record divides by this number.
  if (writer->bound.parts < 1) writer->bound.parts = 1;
  // Runs before the writer is installed, so a failure here leaves writer_ as it was.
  writer->Begin();
  writer_ = std::move(writer);
#else
  (void)directory;
  (void)bound;
  throw ToolError("this zrcomm was built without capture support (libpcap)");
#endif
}

std::vector<PacketLog::Part> PacketLog::Parts() const {
#if defined(ZRCOMM_HAVE_PCAP)
  if (writer_ == nullptr || !writer_->bounded) return {};
  std::lock_guard<std::mutex> lock(writer_->mutex);
  return std::vector<Part>(writer_->parts.begin(), writer_->parts.end());
#else
  return {};
#endif
}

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
  // The observer holds a bare pointer to this log, so the log must stay in place for as long as
  // the endpoint may report packets.
  endpoint.SetObserver([this](const ZrPacketEvent& event) { Record(event); });
}

void PacketLog::Record(const ZrPacketEvent& event) {
#if defined(ZRCOMM_HAVE_PCAP)
  // Events name their ends as local and remote; the direction decides which of them is the
  // packet's source.
  const sockaddr_in& source = event.sent ? event.local : event.remote;
  const sockaddr_in& destination = event.sent ? event.remote : event.local;
  std::unique_lock<std::mutex> lock(writer_->mutex, std::defer_lock);
  if (writer_->bounded) {
    // PcapWriter would drop such a payload, so it must not count towards the part's size either.
    if (event.size > PcapWriter::kMaxPayload) return;
    lock.lock();
    const CaptureBound& bound = writer_->bound;
    // Each part gets an equal share: 3000 packets over 3 parts means a new part after 1000. The
    // size is checked before writing, so the last packet may carry a part past its share of bytes.
    if (writer_->parts.back().size >= bound.bytes / bound.parts ||
        writer_->partPackets >= bound.packets / bound.parts) {
      try {
        writer_->Begin();
      } catch (const ToolError&) {
        return;  // the capture ends here; the parts written stay
      }
    }
    writer_->parts.back().size += kPacketHeaderBytes + event.size;
    ++writer_->partPackets;
  }
  writer_->pcap.Write(ntohl(source.sin_addr.s_addr), ntohs(source.sin_port),
                      ntohl(destination.sin_addr.s_addr), ntohs(destination.sin_port), event.data,
                      event.size);
#else
  (void)event;
#endif
}

}  // namespace zrtool
