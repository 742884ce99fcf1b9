/*
 * Translates the targets named as text into discovery options, and throws at the first one that
 * cannot be resolved.
 */
#include "base/targets.h"

#include <zrcomm/interfaces.h>

#include "base/errors.h"

namespace zrtool {

namespace {

std::vector<in_addr> Addresses(const std::vector<std::string>& texts) {
  std::vector<in_addr> addresses;
  for (const std::string& text : texts) {
    in_addr address{};
    if (const ZrStatus parsed = ZrParseAddress(text, &address); !parsed) {
      throw ToolError(parsed.reason);
    }
    addresses.push_back(address);
  }
  return addresses;
}

}  // namespace

void ApplyTargets(const Targets& targets, ZrDiscoveryOptions& discovery) {
  // Naming only devices in `to` turns the broadcast off; adding an interface turns it on again,
  // beside the direct requests.
  discovery.broadcast =
      !targets.interfaces.empty() || (targets.to.empty() && targets.broadcastAddresses.empty());
  // With no interface named, discovery.interfaces stays as the caller left it.
  if (!targets.interfaces.empty()) {
    if (const ZrStatus chosen = ZrSelectInterfaces(targets.interfaces, &discovery.interfaces);
        !chosen) {
      throw ToolError(chosen.reason);
    }
  }
  discovery.unicast = Addresses(targets.to);
  discovery.directed = Addresses(targets.broadcastAddresses);
}

}  // namespace zrtool
