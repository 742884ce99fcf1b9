// The page's range of addresses: devices chosen in the table given
// consecutive addresses from a first one (and, when given, one netmask and
// gateway), as a plan that the library checks whole before anything is
// sent, previewed as each device's members old -> new.
#ifndef ZRCOMM_TOOLS_ZRCOMM_UI_ADDRESS_RANGE_H
#define ZRCOMM_TOOLS_ZRCOMM_UI_ADDRESS_RANGE_H

#include <zrcomm/configure_many.h>

#include <vector>

#include "profile/profile.h"
#include "records/record_json.h"
#include "ui/device_book.h"

namespace zrtool {

struct AddressRange {
  std::vector<ZrPlannedChange> plan;
  // {"refused": bool, "devices": [{"id", "address", "interface", "changes":
  // [{"member", "label", "before", "after"}], "findings": [...]}]}
  Json preview;
  bool refused = false;
};

// From {"ids": [...], "start": "198.18.3.1", "netmask": "", "gateway": ""}:
// the devices in the order given, each checked as the settings form checks
// its fields, the plan checked whole against every device the book knows.
// Throws ToolError for a request that names no device, one not known, or a
// value that is not valid.
AddressRange PlanAddressRange(const Profile& profile, const DeviceBook& book, const Json& request);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UI_ADDRESS_RANGE_H
