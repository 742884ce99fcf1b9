// A plain UDP/IPv4 socket for what the library's sockets do not offer:
// sending from a chosen local address out of a chosen interface, and
// learning, for each datagram received, its sender's port, the address it
// was sent to and the interface it came in on (IP_PKTINFO both ways).
#ifndef ZRCOMM_TOOLS_ZRCOMM_UDP_SOCKET_H
#define ZRCOMM_TOOLS_ZRCOMM_UDP_SOCKET_H

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zrtool {

struct ReceivedDatagram {
  std::vector<unsigned char> bytes;
  sockaddr_in from{};
  in_addr to{};  // the destination in the IP header (a broadcast address, or ours)
  unsigned interfaceIndex = 0;
  bool truncated = false;  // longer than the buffer; only the start was kept
};

class UdpSocket {
 public:
  // Binds the any-address and the port (0: any free port). Throws
  // ToolError when the port cannot be had.
  explicit UdpSocket(uint16_t port);
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  void EnableBroadcast();
  // Asks for a receive buffer of this many bytes; returns what the system
  // granted.
  int RequestReceiveBuffer(int bytes);
  uint16_t Port() const { return port_; }

  // Waits at most timeoutMs (negative: without limit) for one datagram.
  // False on timeout or when a signal interrupted the wait.
  bool Receive(int timeoutMs, ReceivedDatagram& out);

  // Sends from `source` (one of the host's addresses, or zero to let the
  // routing choose) and, when interfaceIndex is not 0, out of that
  // interface. On failure returns false and the system's reason.
  bool SendFrom(const std::vector<unsigned char>& datagram, in_addr destination, uint16_t port,
                in_addr source, unsigned interfaceIndex, std::string* error);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<unsigned char> buffer_;
};

// The host address that a datagram to `destination` would leave from.
in_addr RouteSource(in_addr destination);

// The port of a bound UDP/IPv4 socket of this process other than the one
// on `ownPort`, or 0. Finds the port that the system gave a socket that the
// library owns and does not show.
uint16_t OtherBoundUdpPort(uint16_t ownPort);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UDP_SOCKET_H
