#include "serve/conflicts.h"

#include <arpa/inet.h>

#include <cstring>
#include <map>

#include "display/device_rows.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

bool InSubnet(const ZrLocalAddress& local, uint32_t address) {
  const uint32_t mask = local.prefix == 0 ? 0 : ~0u << (32 - local.prefix);
  return (ntohl(local.address.s_addr) & mask) == (address & mask);
}

}  // namespace

ConflictCount CountConflicts(const std::deque<ZrDevice>& devices,
                             const std::vector<ZrLocalAddress>& locals) {
  ConflictCount count;
  const ZrFieldInfo* row = RequestRowOf(kConfiguredAddressMember);
  if (row == nullptr) return count;
  std::map<uint32_t, int64_t> holders;
  for (const ZrDevice& device : devices) {
    uint32_t configured = 0;
    std::memcpy(&configured, row->In(device.record), sizeof configured);
    configured = ntohl(configured);
    if (configured == 0) continue;
    ++holders[configured];
    if (device.reaches.empty()) continue;
    bool onLink = false;
    bool inside = false;
    for (const ZrLocalAddress& local : locals) {
      if (local.index != device.reaches.front().interfaceIndex) continue;
      onLink = true;
      inside = inside || InSubnet(local, configured);
    }
    if (onLink && !inside) ++count.outsideSubnet;
  }
  for (const auto& [address, held] : holders) {
    if (held > 1) count.sharedAddress += held;
  }
  return count;
}

}  // namespace zrtool
