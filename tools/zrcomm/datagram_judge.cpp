#include "datagram_judge.h"

#include <syslog.h>

#include "library_log.h"
#include "results.h"

namespace zrtool {

DatagramJudge::DatagramJudge() : unpacket_(std::make_unique<UDPUnpacket>()) {}
DatagramJudge::~DatagramJudge() = default;

bool DatagramJudge::Judge(const std::vector<unsigned char>& datagram, Judgement& out) {
  const unsigned char* data = datagram.empty() ? nullptr : datagram.data();
  const int length = static_cast<int>(datagram.size());
  // The library logs only when it refuses a datagram, and parsing is
  // deterministic: accepted datagrams, the common case in a burst of
  // replies, are parsed once with the log masked and cost no redirection;
  // a refused one is parsed again with its log captured for the reason.
  const int mask = setlogmask(LOG_MASK(LOG_EMERG));
  out.result = unpacket_->UDPUnpacketParse(data, length);
  setlogmask(mask);
  out.log.clear();
  if (out.result != kOk) {
    LibraryLogCapture capture;
    unpacket_->UDPUnpacketParse(data, length);
    out.log = capture.Stop();
    const DatagramWalk walk = WalkDatagram(datagram.data(), datagram.size());
    const int32_t type = TypeCarried(walk);
    out.reason = ResultName(out.result) + ", " + ParseFailureReason(out.result, type);
    if (!out.log.empty()) out.reason += "; library log: " + JoinMessages(out.log);
    return false;
  }
  unpacket_->UDPUnpacketGet(out.record);
  out.carried = MembersCarried(WalkDatagram(datagram.data(), datagram.size()));
  out.reason.clear();
  return true;
}

}  // namespace zrtool
