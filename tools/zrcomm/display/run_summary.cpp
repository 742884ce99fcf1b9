#include "display/run_summary.h"

#include <zrcomm/interfaces.h>
#include <zrcomm/layouts.h>

#include <iomanip>
#include <sstream>

#include "display/device_rows.h"

namespace zrtool {

namespace {

constexpr int64_t kIgnoredLinesShown = 5;

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string IgnoredReason(const ZrArrival& arrival, const std::string& why) {
  return arrival.outcome == ZrOutcome::kRefused ? std::string("refused, ") + ZrRefusalName(arrival)
                                                : why;
}

bool IgnoredTally::Count(const ZrArrival& arrival, const std::string& why) {
  ++byReason_[IgnoredReason(arrival, why)];
  return ++total_ <= kIgnoredLinesShown;
}

std::vector<std::string> AskedTargets(const ZrDiscoveryOptions& options) {
  std::vector<std::string> asked;
  if (options.broadcast) {
    std::vector<ZrLocalAddress> interfaces = options.interfaces;
    // The discovery made the same choice and reported a failure of it.
    if (interfaces.empty()) static_cast<void>(ZrSelectInterfaces({}, &interfaces));
    for (const ZrLocalAddress& local : interfaces) {
      asked.push_back("255.255.255.255 on " + local.interfaceName + " from " +
                      ZrAddressText(local.address));
    }
    if (interfaces.empty()) asked.push_back("255.255.255.255 on no interface (none can broadcast)");
  }
  for (const in_addr& address : options.directed) asked.push_back(ZrAddressText(address));
  for (const in_addr& address : options.unicast) asked.push_back(ZrAddressText(address));
  return asked;
}

void PrintSummary(std::ostream& out, const RunSummary& summary, const IgnoredTally& ignored) {
  const std::string prefix = summary.command + ": ";
  std::ostringstream found;
  found << prefix << Plural(static_cast<int64_t>(summary.devices), "device", "devices");
  if (summary.expected >= 0) found << " of " << summary.expected << " expected";
  if (summary.targets > 0) {
    found << ", " << summary.targetsAnswered << " of the " << summary.targets
          << (summary.targets == 1 ? " address" : " addresses") << " asked answered";
  }
  found << " in " << std::fixed << std::setprecision(2) << summary.seconds << " s ("
        << ZrDiscoveryEndText(summary.end) << ")";
  out << found.str() << "\n";
  std::string asked;
  for (const std::string& target : summary.asked) asked += (asked.empty() ? "" : "; ") + target;
  out << prefix << "asked " << (asked.empty() ? "nothing" : asked) << "\n";
  if (!summary.sendFailures.empty()) {
    int64_t failed = 0;
    std::string reasons;
    for (const auto& [reason, count] : summary.sendFailures) {
      failed += count;
      reasons += (reasons.empty() ? "" : "; ") + std::to_string(count) + " " + reason;
    }
    out << prefix << Plural(failed, "send failed", "sends failed") << ": " << reasons << "\n";
  }
  if (summary.addressDiffers > 0) {
    out << prefix << Plural(static_cast<int64_t>(summary.addressDiffers), "device", "devices")
        << " answered from another address than the configured one (marked " << kDiffersMarker
        << ")\n";
  }
  if (summary.reachedMoreWays > 0) {
    out << prefix << Plural(static_cast<int64_t>(summary.reachedMoreWays), "device", "devices")
        << " answered on more than one interface or address (one row each)\n";
  }
  summary.conflicts.Print(out, prefix);
  if (ignored.Total() == 0) {
    out << prefix << "no reply refused or ignored\n";
    return;
  }
  std::string reasons;
  for (const auto& [reason, count] : ignored.ByReason()) {
    reasons += (reasons.empty() ? "" : "; ") + std::to_string(count) + " " + reason;
  }
  out << prefix << Plural(ignored.Total(), "datagram", "datagrams")
      << " refused or ignored: " << reasons << "\n";
}

}  // namespace zrtool
