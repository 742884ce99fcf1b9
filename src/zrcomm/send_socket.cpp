// The send socket: one broadcast and one unicast UDP socket, and a staging
// buffer that every send reuses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "zrcomm/zrcomm.h"

namespace {

constexpr const char* kSource = "zrcomm";
constexpr const char* kBroadcastAddress = "255.255.255.255";

// Logs under a function name passed in, so a failure inside Transmit is reported as coming from
// BroadcastSend or UnicastSend. The line number is still that of the macro's use.
#define ZR_LOG_AS(caller, ...) ::zrcomm::detail::Log(kSource, __LINE__, caller, __VA_ARGS__)

}  // namespace

// Failures are logged and not thrown, so the object exists even without a buffer or a socket. The
// sends therefore test the descriptor and sendBuf and return -1 when one is absent.
ZrCommSendSocket::ZrCommSendSocket() : sendBuf(nullptr), uniFd(-1), brdFd(-1) {
  sendBuf = static_cast<unsigned char*>(std::malloc(kZrMaxDatagram));
  if (sendBuf == nullptr) ZR_LOG(kSource, "Failed to allocate send buffer.");
  if (BrdSocketOpen() != 0) ZR_LOG(kSource, "Open broadcast socket failed!");
  if (UniSocketOpen() != 0) ZR_LOG(kSource, "Open unicast socket failed!");
}

ZrCommSendSocket::~ZrCommSendSocket() {
  if (sendBuf != nullptr) {
    std::free(sendBuf);
    sendBuf = nullptr;
  }
  BrdSocketClose();
  UniSocketClose();
}

int32_t ZrCommSendSocket::BrdSocketOpen() {
  BrdSocketClose();  // reopening must not leak the descriptor held
  brdFd = socket(AF_INET, SOCK_DGRAM, 0);
  if (brdFd < 0) {
    brdFd = -1;
    ZR_LOG(kSource, "Failed to init socket.");
    return -1;
  }
  const int on = 1;
  // The system refuses to send to the broadcast address from a socket without this option, so a
  // socket that cannot get it is closed again and brdFd goes back to -1.
  if (setsockopt(brdFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    ZR_LOG(kSource, "Failed to set socket option.");
    BrdSocketClose();
    return -1;
  }
  return 0;
}

int32_t ZrCommSendSocket::UniSocketOpen() {
  UniSocketClose();
  uniFd = socket(AF_INET, SOCK_DGRAM, 0);
  if (uniFd < 0) {
    uniFd = -1;
    ZR_LOG(kSource, "Failed to init socket.");
    return -1;
  }
  return 0;
}

int32_t ZrCommSendSocket::BrdSocketClose() {
  if (brdFd >= 0) {
    close(brdFd);
    // Marks the socket as closed, so a second call does nothing. Without it, a repeated close
    // could hit an unrelated descriptor that had been given the same number.
    brdFd = -1;
  }
  return 0;
}

int32_t ZrCommSendSocket::UniSocketClose() {
  if (uniFd >= 0) {
    close(uniFd);
    uniFd = -1;
  }
  return 0;
}

int32_t ZrCommSendSocket::BroadcastSend(const ZrCommRequest& request) {
  if (brdFd < 0) {
    ZR_LOG(kSource, "Invalid socket fd: %d", brdFd);
    return -1;
  }
  // A null destination text tells Transmit to use the broadcast address.
  return Transmit(brdFd, request, nullptr, __func__);
}

int32_t ZrCommSendSocket::UnicastSend(const ZrCommRequest& request) {
  if (uniFd < 0) {
    ZR_LOG(kSource, "Invalid socket fd: %d", uniFd);
    return -1;
  }
  if (request.dstAddr[0] == '\0') {
    ZR_LOG(kSource, "Invalid destination IP.");
    return -1;
  }
  // dstAddr may fill its member without a terminator.
  char dst[sizeof request.dstAddr + 1] = {};
  // strnlen stops at the member's size and dst is one zeroed byte longer, so dst ends in a
  // terminator even when dstAddr is full.
  std::memcpy(dst, request.dstAddr, strnlen(request.dstAddr, sizeof request.dstAddr));
  return Transmit(uniFd, request, dst, __func__);
}

// Turns every failure into -1; the result code of composing reaches only the log. Neither socket
// member is touched, so a failed send leaves both open for the next one.
int32_t ZrCommSendSocket::Transmit(int32_t fd, const ZrCommRequest& request, const char* dstText,
                                   const char* caller) {
  // The builder lives on the stack for this one send: sending allocates
  // nothing.
  UDPPacket packet;
  int32_t rc = packet.UDPPacketCompose(request);
  if (rc != kOk) {
    ZR_LOG_AS(caller, "Failed to compose packet (%d)", rc);
    return -1;
  }
  if (sendBuf == nullptr) {
    ZR_LOG_AS(caller, "Send buf is NULL!");
    return -1;
  }
  // Only the datagram's own bytes are staged and sent: UDPPacketGet would
  // copy the whole 32768-byte buffer for every send.
  const int length = packet.Length();
  // The staging buffer is shared by both kinds of send and overwritten each time, so sends on one
  // object must not overlap.
  std::memcpy(sendBuf, packet.Data(), static_cast<size_t>(length));

  sockaddr_in dest;
  std::memset(&dest, 0, sizeof dest);
  dest.sin_family = AF_INET;
  dest.sin_port = htons(kZrDevicePort);
  if (dstText == nullptr) {
    // inet_aton returns 0 for text it cannot read, and stores the address in network byte order,
    // so no htonl follows.
    if (inet_aton(kBroadcastAddress, &dest.sin_addr) == 0) {
      ZR_LOG_AS(caller, "Failed to convert broadcast ip");
      return -1;
    }
  } else if (inet_aton(dstText, &dest.sin_addr) == 0) {
    ZR_LOG_AS(caller, "Failed to convert dst ip [%s]", dstText);
    return -1;
  }

  // Success means only that the system took the datagram: UDP does not tell whether it arrived.
  if (sendto(fd, sendBuf, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&dest),
             sizeof dest) < 0) {
    ZR_LOG_AS(caller, "Failed execute sendto(). %s", strerror(errno));
    return -1;
  }
  return 0;
}
