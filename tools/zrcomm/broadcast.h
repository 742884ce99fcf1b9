// One datagram per chosen interface to the limited broadcast address: a
// single limited broadcast leaves through one interface only, so a
// multi-homed host would miss the devices on its other links.
#ifndef ZRCOMM_TOOLS_ZRCOMM_BROADCAST_H
#define ZRCOMM_TOOLS_ZRCOMM_BROADCAST_H

#include <vector>

#include "interfaces.h"
#include "packet_log.h"
#include "udp_socket.h"

namespace zrtool {

// Sends the datagram to 255.255.255.255, port 19999, once out of each
// interface, from that interface's address. Reports each failure on
// standard error and throws ToolError when no send succeeded.
void BroadcastOnEach(UdpSocket& socket, const std::vector<LocalAddress>& interfaces,
                     const std::vector<unsigned char>& datagram, PacketLog& packets);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_BROADCAST_H
