// The dotted-decimal text of an IPv4 address, as inet_ntop writes it for
// AF_INET, without its cost: the receive socket writes the sender's
// address into every record it hands out.
#ifndef ZRCOMM_SRC_ZRCOMM_ADDRESS_TEXT_H
#define ZRCOMM_SRC_ZRCOMM_ADDRESS_TEXT_H

#include <netinet/in.h>

#include <cstddef>

namespace zrcomm::detail {

// The longest text, "255.255.255.255", with its terminator.
constexpr size_t kAddressTextMax = 16;

// Writes the address (network byte order, as in sockaddr_in) as four
// decimal numbers without leading zeros, joined by dots, and a terminator
// into text, which has room for kAddressTextMax bytes. Returns the number
// of characters before the terminator.
size_t FormatAddress(const in_addr& address, char* text);

}  // namespace zrcomm::detail

#endif  // ZRCOMM_SRC_ZRCOMM_ADDRESS_TEXT_H
