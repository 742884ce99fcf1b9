// Where discover and watch send their request: the interfaces to broadcast
// on, the devices asked directly and the directed broadcasts, as options of
// the discovery layer.
#ifndef ZRCOMM_TOOLS_ZRCOMM_BASE_TARGETS_H
#define ZRCOMM_TOOLS_ZRCOMM_BASE_TARGETS_H

#include <zrcomm/discovery.h>

#include <string>
#include <vector>

namespace zrtool {

struct Targets {
  std::vector<std::string> interfaces;
  std::vector<std::string> to;
  std::vector<std::string> broadcastAddresses;
};

// The limited broadcast goes out when nothing else was asked for, or on
// the interfaces named. Throws ToolError for a name that is no interface.
void ApplyTargets(const Targets& targets, ZrDiscoveryOptions& discovery);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_BASE_TARGETS_H
