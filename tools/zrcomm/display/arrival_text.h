// Where a datagram came from and how it arrived, for log lines and tables.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_ARRIVAL_TEXT_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_ARRIVAL_TEXT_H

#include <zrcomm/endpoint.h>

#include <string>

namespace zrtool {

// "198.18.0.1:19998"
std::string SenderText(const ZrArrival& arrival);

// " to 255.255.255.255 on zsim"
std::string RouteText(const ZrArrival& arrival);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_ARRIVAL_TEXT_H
