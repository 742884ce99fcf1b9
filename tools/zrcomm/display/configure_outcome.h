// What became of a network setting, in one line: confirmed with the values
// the device took, not confirmed with the members that differ, or no answer.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_CONFIGURE_OUTCOME_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_CONFIGURE_OUTCOME_H

#include <zrcomm/configure.h>

#include <ostream>
#include <vector>

namespace zrtool {

// "confirmed: device 02:5a:c6:12:01:08 at 198.18.1.8 on zhost took field11=lab-8
// (1 attempt)". A failed outcome prints nothing: its status says why.
void PrintConfigureOutcome(std::ostream& out, const ZrConfigureResult& result,
                           const ZrDevice& device, const std::vector<unsigned>& changed);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_CONFIGURE_OUTCOME_H
