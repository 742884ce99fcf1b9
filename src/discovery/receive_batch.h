// Buffers for one recvmmsg call on the reply port, shared by the endpoint
// and by the relay that passes the port's datagrams on to other programs: a
// whole datagram's room per slot, so that a datagram is only ever cut when
// it is longer than any may be.
#ifndef ZRCOMM_DISCOVERY_RECEIVE_BATCH_H
#define ZRCOMM_DISCOVERY_RECEIVE_BATCH_H

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "zrcomm/udppacket.h"

struct ZrReceiveBatch {
  static constexpr size_t kControl = CMSG_SPACE(sizeof(in_pktinfo));
  // Slots 32768 bytes apart would all begin in the same set of every cache
  // level, so that reading a batch of a thousand answers missed the caches
  // from the second way on; staggered by a typical answer's 13 lines, they
  // spread over the sets.
  static constexpr size_t kSlotBytes = kZrMaxDatagram + 13 * 64;
  explicit ZrReceiveBatch(int slots)
      : data(static_cast<size_t>(slots) * kSlotBytes),
        control(static_cast<size_t>(slots) * kControl),
        names(static_cast<size_t>(slots)),
        vectors(static_cast<size_t>(slots)),
        messages(static_cast<size_t>(slots)) {
    for (size_t s = 0; s < messages.size(); ++s) {
      vectors[s] = iovec{Data(s), static_cast<size_t>(kZrMaxDatagram)};
      msghdr& header = messages[s].msg_hdr;
      header = msghdr{};
      header.msg_name = &names[s];
      header.msg_iov = &vectors[s];
      header.msg_iovlen = 1;
      header.msg_control = &control[s * kControl];
      Rearm(s);
    }
  }
  int Slots() const { return static_cast<int>(messages.size()); }
  unsigned char* Data(size_t s) { return &data[s * kSlotBytes]; }
  // What a receive into the slot changed: the lengths it reported back.
  void Rearm(size_t s) {
    messages[s].msg_hdr.msg_namelen = sizeof names[s];
    messages[s].msg_hdr.msg_controllen = kControl;
    messages[s].msg_hdr.msg_flags = 0;
    messages[s].msg_len = 0;
  }
  // Takes up to `count` datagrams waiting on `fd` into the slots from
  // `first` on, without waiting; as recvmmsg returns. MSG_TRUNC makes
  // msg_len the datagram's real length, also when it was cut.
  int ReceiveFrom(int fd, int first, int count) {
    return recvmmsg(fd, &messages[static_cast<size_t>(first)], static_cast<unsigned>(count),
                    MSG_DONTWAIT | MSG_TRUNC, nullptr);
  }
  // Fills a slot as a receive from the UDP socket would have: for a
  // datagram that another program received and passed on.
  void Fill(size_t s, const sockaddr_in& from, in_addr to, unsigned interfaceIndex, size_t size,
            bool truncated) {
    names[s] = from;
    messages[s].msg_len = static_cast<unsigned>(size);
    messages[s].msg_hdr.msg_flags = truncated ? MSG_TRUNC : 0;
    messages[s].msg_hdr.msg_controllen = kControl;
    cmsghdr* c = CMSG_FIRSTHDR(&messages[s].msg_hdr);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(interfaceIndex);
    info.ipi_addr = to;
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
  }
  // The destination and the arrival interface of a received slot.
  void Arrival(size_t s, in_addr* to, unsigned* interfaceIndex) const {
    *to = in_addr{};
    *interfaceIndex = 0;
    const msghdr& header = messages[s].msg_hdr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr;
         c = CMSG_NXTHDR(const_cast<msghdr*>(&header), c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        *to = info.ipi_addr;
        *interfaceIndex = static_cast<unsigned>(info.ipi_ifindex);
      }
    }
  }

  std::vector<unsigned char> data;
  std::vector<unsigned char> control;
  std::vector<sockaddr_in> names;
  std::vector<iovec> vectors;
  std::vector<mmsghdr> messages;
};

#endif  // ZRCOMM_DISCOVERY_RECEIVE_BATCH_H
