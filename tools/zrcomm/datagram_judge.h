// A datagram received by the tool, judged by the library: accepted with
// its record and the members it carried, or refused with the reason.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DATAGRAM_JUDGE_H
#define ZRCOMM_TOOLS_ZRCOMM_DATAGRAM_JUDGE_H

#include <zrcomm/records.h>
#include <zrcomm/udppacket.h>

#include <memory>
#include <string>
#include <vector>

#include "field_walk.h"

namespace zrtool {

struct Judgement {
  int32_t result = 0;  // of UDPUnpacketParse
  std::string reason;  // for a refusal: the meaning of the result and the library's log
  std::vector<std::string> log;
  ZrCommRequest record;  // when accepted
  CarriedMembers carried;
};

// Parses datagrams with one UDPUnpacket, reused like the receive socket's.
class DatagramJudge {
 public:
  DatagramJudge();
  ~DatagramJudge();
  // Fills `out`; true when the library accepted the datagram.
  bool Judge(const std::vector<unsigned char>& datagram, Judgement& out);

 private:
  std::unique_ptr<UDPUnpacket> unpacket_;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DATAGRAM_JUDGE_H
