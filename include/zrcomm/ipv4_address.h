// libzrcomm-discovery.
//
// IPv4 addresses as dotted-quad text and back.
#ifndef ZRCOMM_IPV4_ADDRESS_H
#define ZRCOMM_IPV4_ADDRESS_H

#include <netinet/in.h>

#include <string>

#include "zrcomm/export.h"
#include "zrcomm/status.h"

// Dotted-quad text to an address; an error that quotes the text otherwise.
ZRCOMM_API ZrStatus ZrParseAddress(const std::string& text, in_addr* out);
ZRCOMM_API std::string ZrAddressText(in_addr address);

#endif  // ZRCOMM_IPV4_ADDRESS_H
