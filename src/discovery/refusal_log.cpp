/*
 * Turns refused datagrams into few log lines. Refused finds the entry in kinds_ and either writes
 * at once or adds to its count; Flush writes the counts out and restarts their intervals. Counts
 * leave only through Flush, so it must be called regularly, and with `all` before the log is
 * discarded.
 */
#include "refusal_log.h"

#include <algorithm>

#include "zrcomm/interfaces.h"
#include "zrcomm/log.h"

namespace zrcomm::discovery {

namespace {

std::string Origin(const ZrArrival& arrival) {
  return ZrAddressText(arrival.from.sin_addr) + ":" + std::to_string(ntohs(arrival.from.sin_port)) +
         " on " + arrival.interfaceName + ": " + arrival.reason;
}

}  // namespace

void RefusalLog::Write(int line, const std::string& message) const {
  ZrWriteLog(ZrLogLine{"endpoint", line, "Receive", message.c_str()});
}

void RefusalLog::Refused(const ZrArrival& arrival, int64_t nowMs) {
  if (intervalMs_ <= 0) return;
  auto kind = std::find_if(kinds_.begin(), kinds_.end(), [&arrival](const Kind& k) {
    return k.refusal == arrival.refusal && k.result == arrival.result;
  });
  if (kind == kinds_.end()) {
    kinds_.push_back(Kind{arrival.refusal, arrival.result, nowMs, 0, std::string()});
    Write(__LINE__, "Refused a datagram from " + Origin(arrival));
    return;
  }
  // With an interval of 10000 and a line at 0, a refusal at 12000 is logged at once if none was
  // counted between; otherwise it joins the count, which Flush must report first.
  if (kind->more == 0 && nowMs - kind->sinceMs >= intervalMs_) {
    kind->sinceMs = nowMs;
    Write(__LINE__, "Refused a datagram from " + Origin(arrival));
    return;
  }
  ++kind->more;
  kind->last = Origin(arrival);
}

void RefusalLog::Flush(int64_t nowMs, bool all) {
  for (Kind& kind : kinds_) {
    if (kind.more == 0 || (!all && nowMs - kind.sinceMs < intervalMs_)) continue;
    // Only the two fields that make up the kind are filled in for the name.
    ZrArrival named;
    named.refusal = kind.refusal;
    named.result = kind.result;
    Write(__LINE__, "Refused " + std::to_string(kind.more) + " more " +
                        (kind.more == 1 ? "datagram" : "datagrams") + " (" + ZrRefusalName(named) +
                        ") in " + std::to_string(nowMs - kind.sinceMs) + " ms, the last from " +
                        kind.last);
    kind.sinceMs = nowMs;
    kind.more = 0;
  }
}

}  // namespace zrcomm::discovery
