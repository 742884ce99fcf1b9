// The devices a discovery found, as discover prints them at the end: a
// table of the information body's members, or one JSON object per line.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_DEVICE_LIST_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_DEVICE_LIST_H

#include <zrcomm/discovery.h>

#include <deque>
#include <ostream>

namespace zrtool {

// Sorted by the first address each device answered from, so that a
// listing is stable from run to run.
void PrintDevices(std::ostream& out, const std::deque<ZrDevice>& devices, bool json);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_DEVICE_LIST_H
