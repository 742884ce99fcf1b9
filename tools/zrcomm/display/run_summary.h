// The lines that end a discovery on standard error: how many devices were
// found and how long it took, where the request went, and how many replies
// were refused or ignored and why. The rows themselves went to standard
// output as they came.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_RUN_SUMMARY_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_RUN_SUMMARY_H

#include <zrcomm/discovery.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "display/conflict_text.h"

namespace zrtool {

// Why a datagram was passed over, as counted: a refused one by the
// library's result name ("refused, ..."), any other in the layer's words.
std::string IgnoredReason(const ZrArrival& arrival, const std::string& why);

// The datagrams a discovery passed over, counted by reason: a refused
// datagram by the name of its refusal (the codec's result name, or what the
// look before decoding found), any other by the layer's words.
class IgnoredTally {
 public:
  // True for the first few of them, which are worth a line of their own.
  bool Count(const ZrArrival& arrival, const std::string& why);
  int64_t Total() const { return total_; }
  const std::map<std::string, int64_t>& ByReason() const { return byReason_; }

 private:
  std::map<std::string, int64_t> byReason_;
  int64_t total_ = 0;
};

// Where a started discovery's request went, in words: "255.255.255.255 on
// zhost from 198.18.0.1", "198.18.1.3"; `broadcast`: whether it was asked
// to broadcast, which it may have found no interface for.
std::vector<std::string> AskedTargets(const ZrDiscovery& discovery, bool broadcast);

// The devices asked by address (--to) that answered.
size_t TargetsAnswered(const ZrDiscovery& discovery);

struct RunSummary {
  std::string command;  // "zrcomm discover"
  size_t devices = 0;
  int expected = -1;
  size_t targets = 0;  // --to addresses asked
  size_t targetsAnswered = 0;
  double seconds = 0;
  ZrDiscoveryEnd end = ZrDiscoveryEnd::kRunning;
  std::vector<std::string> asked;
  // Sends that failed, at once or as the system reported later, by reason.
  std::map<std::string, int64_t> sendFailures;
  size_t addressDiffers = 0;
  size_t reachedMoreWays = 0;
  ConflictTally conflicts;
};

void PrintSummary(std::ostream& out, const RunSummary& summary, const IgnoredTally& ignored);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_RUN_SUMMARY_H
