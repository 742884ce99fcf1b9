/*
 * Sends one datagram out of each given interface in turn, going on past those that fail.
 */
#include "broadcast.h"

#include <zrcomm/zrcomm.h>

#include <iostream>

#include "cli.h"

namespace zrtool {

void BroadcastOnEach(UdpSocket& socket, const std::vector<LocalAddress>& interfaces,
                     const std::vector<unsigned char>& datagram, PacketLog& packets) {
  in_addr broadcast{};
  broadcast.s_addr = htonl(INADDR_BROADCAST);
  int sent = 0;
  std::string lastError;
  for (const LocalAddress& local : interfaces) {
    std::string error;
    if (socket.SendFrom(datagram, broadcast, kZrDevicePort, local.address, local.index, &error)) {
      // Recorded only after a successful send, so a failed one leaves no packet in the log.
      packets.Record(local.address, socket.Port(), broadcast, kZrDevicePort, datagram);
      ++sent;
    } else {
      lastError = "cannot broadcast on " + local.interface + ": " + error;
      std::cerr << "zrcomm: " << lastError << "\n";
    }
  }
  // One success is enough to return normally. An empty list never sets lastError, hence its
  // separate message.
  if (sent == 0) throw ToolError(lastError.empty() ? "no interface to broadcast on" : lastError);
}

}  // namespace zrtool
