// How the tool shows a device's address conflicts (see zrcomm/conflicts.h):
// as JSON for discover, watch and the page, as words for summaries and
// watch's lines, and the marker that a table's address cell carries.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_CONFLICT_TEXT_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_CONFLICT_TEXT_H

#include <zrcomm/conflicts.h>

#include <ostream>
#include <string>
#include <vector>

#include "records/record_json.h"

namespace zrtool {

// The marker of an address cell whose device has a conflict.
constexpr const char* kConflictMarker = "!";

// [{"kind":"shared-address","address":"198.18.1.5","with":["02:5a:..."]},
//  {"kind":"outside-subnet","address":"198.18.200.5","interface":"zhost",
//   "subnet":"198.18.0.1/16"}]; empty without a conflict.
Json ConflictJson(const ZrConflicts& conflicts);

// "address 198.18.1.5 also at 02:5a:c6:12:01:06; 198.18.200.5 is outside
// zhost's subnet 198.18.0.1/16"; empty without a conflict.
std::string ConflictText(const ZrConflicts& conflicts);

// The devices with each conflict, counted once the whole list is known.
struct ConflictTally {
  size_t shared = 0;
  size_t outside = 0;
  std::vector<std::string> sharedAddresses;  // each address once, in the order met
  std::vector<std::string> outsideDevices;   // "02:5a:... at 198.18.200.5 on zhost"

  void Count(const ZrDevice& device, const ZrConflicts& conflicts);
  // The summary's lines, "PREFIX2 devices share an address ...".
  void Print(std::ostream& out, const std::string& prefix) const;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_CONFLICT_TEXT_H
