// libzrcomm-discovery.
//
// The host's IPv4 interfaces: which are up, which can broadcast, and the
// choice of those that a discovery uses.
#ifndef ZRCOMM_INTERFACES_H
#define ZRCOMM_INTERFACES_H

#include <netinet/in.h>

#include <string>
#include <vector>

#include "zrcomm/export.h"
#include "zrcomm/ipv4_address.h"
#include "zrcomm/route.h"
#include "zrcomm/status.h"

// One IPv4 address of one interface.
struct ZRCOMM_API ZrLocalAddress {
  std::string interfaceName;
  unsigned interfaceIndex = 0;
  in_addr address{};
  in_addr broadcast{};  // zero when the interface cannot broadcast or the address has none
  int prefix = 0;       // length of the netmask
  bool up = false;
  bool canBroadcast = false;

  ZrRoute Route() const { return ZrRoute{address, interfaceIndex}; }
};

// Every IPv4 address of every interface, in the system's order.
ZRCOMM_API ZrStatus ZrListLocalAddresses(std::vector<ZrLocalAddress>* out);

// With no names: the first address of every interface that is up and can
// broadcast. Otherwise each name is an interface name (its first address)
// or one of the host's addresses; an unknown name or an interface that is
// down is an error that names it, and nothing is chosen.
ZRCOMM_API ZrStatus ZrSelectInterfaces(const std::vector<std::string>& names,
                                       std::vector<ZrLocalAddress>* out);

// The local address whose subnet holds `address`, or null.
ZRCOMM_API const ZrLocalAddress* ZrSubnetOf(const std::vector<ZrLocalAddress>& locals,
                                            in_addr address);

#endif  // ZRCOMM_INTERFACES_H
