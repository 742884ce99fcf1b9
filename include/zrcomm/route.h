// libzrcomm-discovery.
//
// Where a datagram leaves the host from.
#ifndef ZRCOMM_ROUTE_H
#define ZRCOMM_ROUTE_H

#include <netinet/in.h>

// Where a datagram leaves from: a source address of this host and the
// interface it goes out of. Zero in either lets the routing choose.
struct ZrRoute {
  in_addr source{};
  unsigned interfaceIndex = 0;
};

#endif  // ZRCOMM_ROUTE_H
