// The host endpoint's lines about the datagrams it refuses: a flood of bad
// datagrams must not become a flood of log lines. Of each kind of refusal
// (ZrRefusal, with the codec's result code) the first is logged at once;
// those that follow within the interval are counted, and their count is
// logged in one line once the interval is over.
#ifndef ZRCOMM_SRC_DISCOVERY_REFUSAL_LOG_H
#define ZRCOMM_SRC_DISCOVERY_REFUSAL_LOG_H

#include <cstdint>
#include <string>
#include <vector>

#include "zrcomm/endpoint.h"

namespace zrcomm::discovery {

class RefusalLog {
 public:
  // At most one line per kind per intervalMs; 0 logs nothing.
  void SetInterval(int intervalMs) { intervalMs_ = intervalMs; }
  void Refused(const ZrArrival& arrival, int64_t nowMs);
  // Logs the counts whose interval is over; with `all`, every count.
  void Flush(int64_t nowMs, bool all);

 private:
  struct Kind {
    ZrRefusal refusal;
    int32_t result;
    int64_t sinceMs;   // when the interval began: the last line of this kind
    int64_t more;      // refused since then, not yet logged
    std::string last;  // where the last of them came from, and why
  };
  void Write(int line, const std::string& message) const;

  std::vector<Kind> kinds_;
  int intervalMs_ = 10000;
};

}  // namespace zrcomm::discovery

#endif  // ZRCOMM_SRC_DISCOVERY_REFUSAL_LOG_H
