/*
 * Builds the closing report of a discovery. While it runs, IgnoredTally counts the datagrams
 * passed over by reason; afterwards AskedTargets and TargetsAnswered read the discovery's list of
 * asked ways, and PrintSummary writes the collected figures as lines that each start with the
 * command's name. Counts that are zero mostly drop their line, but where the request went and what
 * was ignored are stated either way.
 */
#include "display/run_summary.h"

#include <zrcomm/interfaces.h>
#include <zrcomm/layouts.h>

#include <iomanip>
#include <sstream>

#include "display/device_rows.h"

namespace zrtool {

namespace {

// The limit is on the total over all reasons, not on each reason.
constexpr int64_t kIgnoredLinesShown = 5;

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string IgnoredReason(const ZrArrival& arrival, const std::string& why) {
  return arrival.outcome == ZrOutcome::kRefused ? std::string("refused, ") + ZrRefusalName(arrival)
                                                : why;
}

// Counts each datagram, whatever it returns: the fifth call still gives true, the sixth false, and
// both are in Total and ByReason.
bool IgnoredTally::Count(const ZrArrival& arrival, const std::string& why) {
  ++byReason_[IgnoredReason(arrival, why)];
  return ++total_ <= kIgnoredLinesShown;
}

std::vector<std::string> AskedTargets(const ZrDiscovery& discovery, bool broadcast) {
  std::vector<std::string> asked;
  bool broadcastWay = false;
  for (const ZrAsked& way : discovery.Asked()) {
    if (way.kind == ZrAskedKind::kBroadcast) {
      broadcastWay = true;
      asked.push_back("255.255.255.255 on " + way.interfaceName + " from " +
                      ZrAddressText(way.route.source));
    } else {
      asked.push_back(ZrAddressText(way.to));
    }
  }
  // A broadcast was wanted but no way of that kind exists. The entry put in front says so;
  // otherwise the summary would list only the single addresses, or "nothing".
  if (broadcast && !broadcastWay) {
    asked.insert(asked.begin(), "255.255.255.255 on no interface (none can broadcast)");
  }
  return asked;
}

size_t TargetsAnswered(const ZrDiscovery& discovery) {
  size_t answered = 0;
  for (const ZrAsked& way : discovery.Asked()) {
    // A way counts once however many answers it had, so the result cannot exceed the number of
    // addresses asked.
    answered += way.kind == ZrAskedKind::kDevice && way.answers > 0 ? 1 : 0;
  }
  return answered;
}

void PrintSummary(std::ostream& out, const RunSummary& summary, const IgnoredTally& ignored) {
  const std::string prefix = summary.command + ": ";
  // The line is built in a stream of its own so that std::fixed and the precision of 2 do not stay
  // set on the caller's stream. A line may read "zrcomm discover: 3 devices of 4 expected, 1 of
  // the 2 addresses asked answered in 2.00 s (...)".
  std::ostringstream found;
  found << prefix << Plural(static_cast<int64_t>(summary.devices), "device", "devices");
  // A negative count means that no number was expected; 0 is a real expectation and is printed.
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
    // The map is ordered by its key, so the reasons come out alphabetically, not by how often they
    // occurred.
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
