/*
 * Wraps one IPv4 UDP descriptor, which the constructor opens and the destructor closes. A test
 * calls Bind before Receive to listen on a known port; SendTo needs no Bind, since the kernel then
 * picks a source port. Receive waits with poll, reads one datagram with recvmsg and takes the
 * destination address from the control message that the constructor asked for.
 */
#include "plain_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zrtest {

namespace {

// Room for one datagram longer than the library's 32768-byte buffer.
constexpr size_t kLargestDatagram = 65536;

std::string AddressText(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace

// A failed socket call is not reported here: fd_ stays negative and Bind then returns EBADF.
PlainSocket::PlainSocket() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
  const int on = 1;
  // The destination address tells a broadcast from a unicast datagram.
  setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
}

PlainSocket::~PlainSocket() {
  if (fd_ >= 0) close(fd_);
}

int PlainSocket::Bind(uint16_t port, bool reuseAddress) {
  if (fd_ < 0) return EBADF;
  const int on = 1;
  // Has to precede bind, which is where the kernel checks whether the port may be shared.
  if (reuseAddress && setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return errno;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  return bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 ? 0 : errno;
}

std::optional<Datagram> PlainSocket::Receive(int timeoutMs) {
  pollfd waiter{fd_, POLLIN, 0};
  // A timeout (0) and a poll error (-1) both come back as nothing.
  if (poll(&waiter, 1, timeoutMs) != 1) return std::nullopt;

  std::vector<unsigned char> buffer(kLargestDatagram);
  sockaddr_in sender{};
  iovec data{buffer.data(), buffer.size()};
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr message{};
  message.msg_name = &sender;
  message.msg_namelen = sizeof sender;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // Readiness from poll is no promise that a datagram is still there, so MSG_DONTWAIT keeps the
  // call within its timeout. A result of 0 is a datagram of zero length and is returned as one
  // with empty bytes.
  const ssize_t received = recvmsg(fd_, &message, MSG_DONTWAIT);
  if (received < 0) return std::nullopt;

  Datagram datagram;
  buffer.resize(static_cast<size_t>(received));
  datagram.bytes = std::move(buffer);
  datagram.senderAddress = AddressText(sender.sin_addr);
  datagram.senderPort = ntohs(sender.sin_port);
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      // Copied out because the control data need not be aligned for in_pktinfo.
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      datagram.destinationAddress = AddressText(info.ipi_addr);
    }
  }
  return datagram;
}

bool PlainSocket::SendTo(const std::string& address, uint16_t port,
                         const std::vector<unsigned char>& bytes) {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(port);
  // Takes numeric addresses only; a host name is not looked up and gives false.
  if (inet_aton(address.c_str(), &destination.sin_addr) == 0) return false;
  const ssize_t sent = sendto(fd_, bytes.data(), bytes.size(), 0,
                              reinterpret_cast<sockaddr*>(&destination), sizeof destination);
  return sent == static_cast<ssize_t>(bytes.size());
}

}  // namespace zrtest
