/*
 * Switches on the queue that Linux keeps for errors of a UDP socket's earlier sends, and turns
 * what it holds into statuses. ReportSendErrors comes first, once per socket; DrainSendErrors then
 * empties the queue message by message. Each error becomes a text naming the datagram's
 * destination, with the system's error number beside it, or just a count when the caller's list is
 * full.
 */
#include "send_errors.h"

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <zrcomm/interfaces.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zrcomm::discovery {

namespace {

// Ends a drain even if new errors keep coming as fast as they are read.
constexpr int kMostAtOnce = 1024;

ZrStatus SystemError(const std::string& what, int error) {
  return ZrStatus::Error(ZrErrc::kSystem, what + ": " + strerror(error), error);
}

}  // namespace

ZrStatus ReportSendErrors(int fd) {
  const int on = 1;
  if (setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0) {
    return SystemError("cannot ask for send errors (IP_RECVERR)", errno);
  }
  return ZrStatus::Ok();
}

int DrainSendErrors(int fd, std::vector<ZrStatus>* into, uint64_t* dropped) {
  int taken = 0;
  for (; taken < kMostAtOnce; ++taken) {
    sockaddr_in destination{};
    // The queue hands back the payload of the failed datagram too; it is not used, so one byte
    // will do and the rest is cut off.
    unsigned char data[1];
    iovec vector{data, sizeof data};
    alignas(cmsghdr) unsigned char control[256];
    msghdr message{};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // An empty queue ends the loop here, and so does any other failure.
    if (recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
      sock_extended_err error;
      std::memcpy(&error, CMSG_DATA(c), sizeof error);
      // The message has left the queue by now, so an error that finds no room can only be counted.
      if (into->size() >= kMaxSendErrors) {
        ++*dropped;
        continue;
      }
      std::string what = "a datagram sent to " + ZrAddressText(destination.sin_addr) + ":" +
                         std::to_string(ntohs(destination.sin_port)) +
                         (error.ee_origin == SO_EE_ORIGIN_ICMP
                              ? " was not delivered (ICMP type " + std::to_string(error.ee_type) +
                                    ", code " + std::to_string(error.ee_code) + ")"
                              : " failed after it was sent");
      into->push_back(SystemError(what, static_cast<int>(error.ee_errno)));
    }
  }
  return taken;
}

}  // namespace zrcomm::discovery
