// Who holds a local UDP port, as far as /proc lets this process see, and
// the error for a bind that failed: which program has the port and what to
// do about it.
#ifndef ZRCOMM_DISCOVERY_PORT_USER_H
#define ZRCOMM_DISCOVERY_PORT_USER_H

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "zrcomm/status.h"

struct ZrPortUser {
  bool socketFound = false;  // a socket bound to the port is listed in /proc/net/udp
  uid_t uid = 0;             // its owner, when socketFound
  pid_t pid = 0;             // 0 when no process of ours to see holds it
  std::string program;       // the process's name (comm), when pid is known
};

// The socket bound to `port` on `address` or on every address, and the
// process that holds it when this process may look at its descriptors.
ZrPortUser ZrFindPortUser(uint16_t port, in_addr address);

// The status for a bind of UDP `port` on `address` (zero: every address)
// that failed with `error`. `shared`: this endpoint would have shared the
// port, so whoever holds it does not share it; otherwise this endpoint
// asked for the port to itself.
ZrStatus ZrBindFailure(int error, int port, in_addr address, bool shared);

#endif  // ZRCOMM_DISCOVERY_PORT_USER_H
