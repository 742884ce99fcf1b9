// libzrcomm-discovery.
//
// What a host endpoint shows a capture: every datagram it sends or
// receives, with both ends' addresses.
#ifndef ZRCOMM_PACKET_OBSERVER_H
#define ZRCOMM_PACKET_OBSERVER_H

#include <netinet/in.h>

#include <cstddef>
#include <functional>

// One datagram that went out or came in, for a capture.
struct ZrPacketEvent {
  bool sent = false;
  sockaddr_in local{};  // for a send without a chosen source: its route's source
  sockaddr_in remote{};
  const unsigned char* data = nullptr;
  size_t size = 0;
};
using ZrPacketObserver = std::function<void(const ZrPacketEvent&)>;

#endif  // ZRCOMM_PACKET_OBSERVER_H
