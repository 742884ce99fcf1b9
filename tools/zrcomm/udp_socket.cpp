/*
 * Wraps a UDP/IPv4 socket so that the IP_PKTINFO control message travels with the data in both
 * directions. The constructor turns it on, Receive reads the destination and interface from it,
 * and SendFrom writes the source and interface into it. Two free functions ask the system instead:
 * one for the source address that routing picks, the other for the port of another socket in this
 * process.
 */
#include "udp_socket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zrcomm/udppacket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli.h"

namespace zrtool {

// The spare byte lets Receive tell a datagram of exactly kZrMaxDatagram bytes from a longer one.
UdpSocket::UdpSocket(uint16_t port) : buffer_(kZrMaxDatagram + 1) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw ToolError(std::string("cannot open a UDP socket: ") + strerror(errno));
  const int on = 1;
  // Makes the system attach an in_pktinfo to received datagrams. Without it Receive leaves the
  // destination and interface at zero.
  setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    // Saved first because close may overwrite errno. The descriptor is closed here because a
    // constructor that throws gets no destructor call.
    const int error = errno;
    close(fd_);
    fd_ = -1;
    throw ToolError("cannot bind UDP port " + std::to_string(port) + ": " + strerror(error) +
                    (error == EADDRINUSE ? " (is another zrcomm using it?)" : ""));
  }
  // Port 0 lets the system choose, so the real port is read back.
  socklen_t size = sizeof local;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
  port_ = ntohs(local.sin_port);
}

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) close(fd_);
}

void UdpSocket::EnableBroadcast() {
  const int on = 1;
  if (setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    throw ToolError(std::string("cannot enable broadcast: ") + strerror(errno));
  }
}

int UdpSocket::RequestReceiveBuffer(int bytes) {
  const auto granted = [this] {
    int value = 0;
    socklen_t size = sizeof value;
    getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &value, &size);
    return value;
  };
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  // The system caps SO_RCVBUF at net.core.rmem_max; a privileged caller may
  // go past it. Unprivileged, this fails and the capped size stays.
  if (granted() < bytes) setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
  // Linux doubles the size it is asked for to cover its own bookkeeping and reports the doubled
  // figure, so the result can be larger than the request.
  return granted();
}

bool UdpSocket::Receive(int timeoutMs, ReceivedDatagram& out) {
  pollfd waiter{fd_, POLLIN, 0};
  if (poll(&waiter, 1, timeoutMs) <= 0) return false;

  iovec data{buffer_.data(), buffer_.size()};
  // The CMSG macros read headers in place, so the bytes need the alignment of cmsghdr.
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr message{};
  message.msg_name = &out.from;
  message.msg_namelen = sizeof out.from;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // Linux may report a socket readable and then discard the datagram, for example for a bad
  // checksum. Without MSG_DONTWAIT the call could then block beyond timeoutMs.
  const ssize_t received = recvmsg(fd_, &message, MSG_DONTWAIT);
  if (received < 0) return false;

  const size_t kept = static_cast<size_t>(received) > static_cast<size_t>(kZrMaxDatagram)
                          ? static_cast<size_t>(kZrMaxDatagram)
                          : static_cast<size_t>(received);
  // One byte too many still fits the buffer and shows in the length; anything longer is cut by the
  // system, which sets MSG_TRUNC.
  out.truncated = static_cast<size_t>(received) > kept || (message.msg_flags & MSG_TRUNC) != 0;
  out.bytes.assign(buffer_.begin(), buffer_.begin() + static_cast<long>(kept));
  // Reset because the caller may reuse the same object, and the control message that fills these
  // may be absent.
  out.to = in_addr{};
  out.interfaceIndex = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      // Copied out because CMSG_DATA is not promised to be aligned for in_pktinfo.
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      out.to = info.ipi_addr;
      out.interfaceIndex = static_cast<unsigned>(info.ipi_ifindex);
    }
  }
  return true;
}

bool UdpSocket::SendFrom(const std::vector<unsigned char>& datagram, in_addr destination,
                         uint16_t port, in_addr source, unsigned interfaceIndex,
                         std::string* error) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr = destination;
  // iovec has no const form; sendmsg only reads the bytes.
  iovec data{const_cast<unsigned char*>(datagram.data()), datagram.size()};
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  message.msg_name = &to;
  message.msg_namelen = sizeof to;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  // With both zero no control message is attached and routing decides. With one of them set, the
  // other stays zero in the message and remains the system's choice.
  if (source.s_addr != 0 || interfaceIndex != 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(interfaceIndex);
    info.ipi_spec_dst = source;
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
  }
  if (sendmsg(fd_, &message, 0) < 0) {
    if (error != nullptr) *error = strerror(errno);
    return false;
  }
  return true;
}

in_addr RouteSource(in_addr destination) {
  in_addr source{};
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return source;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  to.sin_addr = destination;
  // A connected datagram socket sends nothing; it only asks the routing.
  if (connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(probe, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
      source = local.sin_addr;
    }
  }
  close(probe);
  return source;
}

// Walks this process's open descriptors and stops at the first match, so with several candidates
// the directory order decides.
uint16_t OtherBoundUdpPort(uint16_t ownPort) {
  DIR* descriptors = opendir("/proc/self/fd");
  if (descriptors == nullptr) return 0;
  uint16_t port = 0;
  for (const dirent* entry = readdir(descriptors); entry != nullptr && port == 0;
       entry = readdir(descriptors)) {
    const int fd = std::atoi(entry->d_name);
    // atoi turns "." and ".." into 0, so without the digit test they would pass for descriptor 0.
    // The descriptor of the listing itself is skipped too.
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || fd == dirfd(descriptors)) continue;
    int type = 0;
    socklen_t typeSize = sizeof type;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    // Files and pipes fail the first call, and stream sockets fail the type test. The family is
    // tested before sin_port is read, since a datagram socket may be of another family.
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_DGRAM ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        local.sin_family != AF_INET) {
      continue;
    }
    const uint16_t bound = ntohs(local.sin_port);
    // A socket that is not bound reports port 0.
    if (bound != 0 && bound != ownPort) port = bound;
  }
  closedir(descriptors);
  return port;
}

}  // namespace zrtool
