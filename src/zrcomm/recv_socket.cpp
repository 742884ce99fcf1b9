// The receive socket: one bound, non-blocking UDP socket, a receive buffer
// and a parser, all reused for every datagram.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/log.h"
#include "zrcomm/address_text.h"
#include "zrcomm/zrcomm.h"

namespace {

constexpr const char* kSource = "zrcomm";
constexpr int kWaitMilliseconds = 1000;
static_assert(sizeof(ZrCommRequest::srcAddr) >= zrcomm::detail::kAddressTextMax,
              "srcAddr holds every dotted address with its terminator");
// Room for a burst of replies to a broadcast while the host is busy
// elsewhere: the default buffer holds only about a hundred datagrams, and
// 10,000 devices answering within 100 ms overran it. The system caps the
// request at net.core.rmem_max.
constexpr int kReceiveBufferBytes = 1 << 20;

}  // namespace

ZrCommRecvSocket::ZrCommRecvSocket(int localPort)
    : recvBuf(nullptr), unpacket(nullptr), fd(-1), port(localPort) {
  // If the parser cannot be allocated, the buffer must not leak.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kZrMaxDatagram]);
  unpacket = new UDPUnpacket();
  recvBuf = buffer.release();
  if (SocketOpen() != 0) ZR_LOG(kSource, "Open receive socket failed!");
}

ZrCommRecvSocket::~ZrCommRecvSocket() {
  delete[] recvBuf;
  recvBuf = nullptr;
  delete unpacket;
  unpacket = nullptr;
  SocketClose();
}

int32_t ZrCommRecvSocket::SocketOpen() {
  SocketClose();  // reopening must not leak the descriptor held
  if (port < 0 || port > 65535) {
    ZR_LOG(kSource, "Invalid port %d.", port);
    return -1;
  }
  fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    fd = -1;
    return -1;
  }
  if (fcntl(fd, F_SETFL, O_NONBLOCK) == -1) {
    ZR_LOG(kSource, "Failed to fcntl. %d (%s).", errno, strerror(errno));
  }

  sockaddr_in local;
  std::memset(&local, 0, sizeof local);
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port));
  local.sin_addr.s_addr = htonl(INADDR_ANY);

  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    ZR_LOG(kSource, "Failed to setsockopt. %d (%s).", errno, strerror(errno));
    SocketClose();
    return -1;
  }
  const int bufferBytes = kReceiveBufferBytes;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes) != 0) {
    // A smaller buffer only risks losing replies in a burst: carry on.
    ZR_LOG(kSource, "Failed to set receive buffer size. %d (%s).", errno, strerror(errno));
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ZR_LOG(kSource, "Failed to bind. %d (%s).", errno, strerror(errno));
    SocketClose();
    return -1;
  }
  return 0;
}

int32_t ZrCommRecvSocket::SocketClose() {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
  return 0;
}

int32_t ZrCommRecvSocket::Receive(ZrCommRequest& request) {
  if (fd < 0) {
    ZR_LOG(kSource, "Invalid receive socket fd: %d", fd);
    return -1;
  }
  if (recvBuf == nullptr) {
    ZR_LOG(kSource, "Recv buf is NULL!");
    return -1;
  }
  sockaddr_in sender;
  std::memset(&sender, 0, sizeof sender);
  socklen_t senderSize = sizeof sender;
  // A datagram that is already queued is taken at once: the wait would
  // return at once for it, and a host draining a burst of replies saves a
  // system call per datagram. Only an empty queue is waited on.
  const int callerErrno = errno;
  ssize_t received = recvfrom(fd, recvBuf, kZrMaxDatagram, MSG_DONTWAIT,
                              reinterpret_cast<sockaddr*>(&sender), &senderSize);
  if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    errno = callerErrno;
    // poll rather than select: a descriptor above FD_SETSIZE must not be
    // written into an fd_set.
    pollfd waiter{fd, POLLIN, 0};
    if (poll(&waiter, 1, kWaitMilliseconds) <= 0 || waiter.revents == 0) return -1;
    senderSize = sizeof sender;
    received =
        recvfrom(fd, recvBuf, kZrMaxDatagram, 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
  }
  if (received < 0) {
    ZR_LOG(kSource, "Failed to execute recvfrom. (%d)", static_cast<int>(received));
    return -1;
  }
  int32_t rc = unpacket->UDPUnpacketParse(recvBuf, static_cast<int>(received));
  if (rc != kOk) {
    ZR_LOG(kSource, "Failed to parse UDP structure (%d).", rc);
    return -1;
  }
  rc = unpacket->UDPUnpacketGet(request);
  if (rc != kOk) {
    ZR_LOG(kSource, "Failed to get UDP result (%d).", rc);
    return -1;
  }
  // The address the datagram came from replaces whatever field 32 said;
  // the bytes after its terminator keep what the copy put there.
  zrcomm::detail::FormatAddress(sender.sin_addr, request.srcAddr);
  return 0;
}
