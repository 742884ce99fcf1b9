// How many of a round's devices are in conflict, by the library's rule
// (zrcomm/conflicts.h): an address that another device also has, and an
// address outside the subnet of the link the device answered on.
#ifndef ZRCOMM_TOOLS_ZRCOMM_SERVE_CONFLICTS_H
#define ZRCOMM_TOOLS_ZRCOMM_SERVE_CONFLICTS_H

#include <zrcomm/discovery.h>
#include <zrcomm/interfaces.h>

#include <deque>
#include <vector>

namespace zrtool {

struct ConflictCount {
  int64_t sharedAddress = 0;
  int64_t outsideSubnet = 0;
};

ConflictCount CountConflicts(const std::deque<ZrDevice>& devices,
                             const std::vector<ZrLocalAddress>& locals);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_SERVE_CONFLICTS_H
