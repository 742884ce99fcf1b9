/*
 * Formats a datagram's sender and route; RouteText starts with a space so that it can directly
 * follow SenderText.
 */
#include "display/arrival_text.h"

#include <arpa/inet.h>
#include <zrcomm/interfaces.h>

namespace zrtool {

std::string SenderText(const ZrArrival& arrival) {
  return ZrAddressText(arrival.from.sin_addr) + ":" + std::to_string(ntohs(arrival.from.sin_port));
}

std::string RouteText(const ZrArrival& arrival) {
  return " to " + ZrAddressText(arrival.to) + " on " + arrival.interfaceName;
}

}  // namespace zrtool
