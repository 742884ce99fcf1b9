#include "datagram_judge.h"

#include "library_log.h"
#include "results.h"

namespace zrtool {

DatagramJudge::DatagramJudge() : unpacket_(std::make_unique<UDPUnpacket>()) {}
DatagramJudge::~DatagramJudge() = default;

bool DatagramJudge::Judge(const std::vector<unsigned char>& datagram, Judgement& out) {
  LibraryLogCapture capture;
  out.result = unpacket_->UDPUnpacketParse(datagram.empty() ? nullptr : datagram.data(),
                                           static_cast<int>(datagram.size()));
  out.log = capture.Stop();
  if (out.result != kOk) {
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
