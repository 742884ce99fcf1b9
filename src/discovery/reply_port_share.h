// Sharing a UDP port among the programs of a host. The kernel hands each
// unicast datagram to one socket only, so the first endpoint on the port
// holds it and passes every datagram it receives, with where it came from,
// where it went and the interface it arrived on, to the endpoints that came
// later and joined it over a local socket (SOCK_SEQPACKET, in the abstract
// namespace of the network namespace, named after the port). Each program
// sends by itself. When the holder ends, a joined endpoint takes the port
// over. docs/integrating.md tells the design, its limits and its cost.
#ifndef ZRCOMM_DISCOVERY_REPLY_PORT_SHARE_H
#define ZRCOMM_DISCOVERY_REPLY_PORT_SHARE_H

#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "receive_batch.h"
#include "zrcomm/status.h"

class ZrReplyPortShare {
 public:
  struct Settings {
    uint16_t port = 0;
    in_addr address{};    // zero: every local address
    int bufferBytes = 0;  // room for datagrams waiting for this endpoint
    std::string group;    // a group whose programs may share too; empty: none
    // A UDP socket set up for the endpoint but not bound, or -1 with status.
    std::function<int(ZrStatus*)> makeSocket;
  };

  // Holds the port, or joins the endpoint that does.
  static ZrStatus Open(Settings settings, std::unique_ptr<ZrReplyPortShare>* out);
  ~ZrReplyPortShare();
  ZrReplyPortShare(const ZrReplyPortShare&) = delete;
  ZrReplyPortShare& operator=(const ZrReplyPortShare&) = delete;

  // Readable when a datagram waits (or the holder has gone); one descriptor
  // for the endpoint's whole life, whoever holds the port meanwhile.
  int Descriptor() const { return epoll_; }
  // The UDP socket that this endpoint sends from, and its port.
  int SendDescriptor() const { return holding_ ? udp_ : send_; }
  uint16_t SendPort() const { return sendPort_; }
  bool Holds() const { return holding_; }
  int ReceiveBufferBytes() const { return granted_; }
  // Datagrams that arrived at the port while this endpoint was too far
  // behind to take them.
  uint64_t Dropped() const { return dropped_; }
  // The errors the system reported late for this endpoint's sends (see
  // send_errors.h), moved into `into` while it holds fewer than
  // kMaxSendErrors, the rest counted in `dropped`. The relay thread reads
  // the port's error queue as soon as it fills, so that it never spins on
  // it; what it read waits here.
  void TakeSendErrors(std::vector<ZrStatus>* into, uint64_t* dropped);

  // Fills slots of `batch` from `first` on, up to `count`, as recvmmsg on
  // the port would, without waiting; -1 with `status` on a failure. When
  // the holder has gone, takes the port over (or joins whoever did) and
  // returns 0.
  int Receive(ZrReceiveBatch& batch, int first, int count, ZrStatus* status);

 private:
  struct Peer;
  struct Relay;
  explicit ZrReplyPortShare(Settings settings);
  ZrStatus Establish(bool takeover);
  ZrStatus Hold(int listener, bool* busy);
  ZrStatus Join(int link, bool* gone);
  void Release();
  int ReadRelayed(int fd, ZrReceiveBatch& batch, int first, int count, bool* ended);
  void RunRelay();
  bool Admit(Peer& peer, uint32_t wanted);
  void Forward();
  void Watch(int fd, bool on);
  int DrainSendErrors();  // how many were read

  Settings settings_;
  bool hasGroup_ = false;
  gid_t group_ = 0;
  int epoll_ = -1;
  bool holding_ = false;
  int granted_ = 0;
  uint16_t sendPort_ = 0;
  uint64_t dropped_ = 0;
  // Holding: the port, the local socket that others join at, the pair that
  // carries this endpoint's own datagrams while others are joined, and the
  // thread that passes datagrams on.
  int udp_ = -1;
  int listener_ = -1;
  int ownRead_ = -1;
  int ownWrite_ = -1;
  int wake_ = -1;
  std::thread relayThread_;
  std::unique_ptr<Relay> relay_;
  // While others are joined the relay thread alone reads the port; this
  // endpoint's own datagrams then come through the pair, and it reads the
  // port itself again once the pair is empty.
  std::mutex portMutex_;
  std::atomic<bool> relayed_{false};
  std::atomic<int64_t> ownPending_{0};
  // Send errors read from the socket this endpoint sends from, by the
  // relay thread or by this endpoint's own reads, until they are taken.
  std::mutex sendErrorsMutex_;
  std::vector<ZrStatus> sendErrors_;
  uint64_t sendErrorsDropped_ = 0;
  // Joined: the link to the holder and a socket of our own to send from.
  int link_ = -1;
  int send_ = -1;
  // Slots to read relayed datagrams into: a header beside each datagram.
  std::vector<unsigned char> headers_;
  std::vector<iovec> vectors_;
  std::vector<mmsghdr> messages_;
};

#endif  // ZRCOMM_DISCOVERY_REPLY_PORT_SHARE_H
