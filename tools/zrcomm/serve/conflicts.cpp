/*
 * Adds every device to the index before asking about the first one, since a shared address shows
 * only when both holders are in; one device can count in both totals.
 */
#include "serve/conflicts.h"

#include <zrcomm/conflicts.h>

namespace zrtool {

ConflictCount CountConflicts(const std::deque<ZrDevice>& devices,
                             const std::vector<ZrLocalAddress>& locals) {
  ConflictCount count;
  ZrConflictIndex index(locals);
  for (const ZrDevice& device : devices) index.Add(device);
  for (const ZrDevice& device : devices) {
    const ZrConflicts conflicts = index.Of(device);
    if (!conflicts.sharedWith.empty()) ++count.sharedAddress;
    if (conflicts.outsideSubnet) ++count.outsideSubnet;
  }
  return count;
}

}  // namespace zrtool
