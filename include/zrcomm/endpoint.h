// libzrcomm-discovery.
//
// A host's UDP endpoint: a chosen port, shared with the host's other
// programs on it unless asked otherwise, that sends from a chosen local
// address and interface, and that tells for every datagram it receives
// where it came from, where it was sent to, the interface it arrived on and
// whether the codec accepted it.
#ifndef ZRCOMM_ENDPOINT_H
#define ZRCOMM_ENDPOINT_H

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zrcomm/arrival.h"
#include "zrcomm/datagram.h"
#include "zrcomm/endpoint_options.h"
#include "zrcomm/export.h"
#include "zrcomm/interfaces.h"
#include "zrcomm/packet_observer.h"
#include "zrcomm/records.h"
#include "zrcomm/roles.h"  // kZrHostPort, kZrDevicePort
#include "zrcomm/status.h"

// One endpoint owns its socket (or its place on a shared port) from Open to
// Close or its destruction. It may be moved, never copied: the endpoint
// moved from is closed, as after Close, and may be opened again. Use one
// endpoint on one thread at a time.
class ZRCOMM_API ZrEndpoint {
 public:
  ZrEndpoint();
  ~ZrEndpoint();
  ZrEndpoint(ZrEndpoint&& other) noexcept;
  ZrEndpoint& operator=(ZrEndpoint&& other) noexcept;
  ZrEndpoint(const ZrEndpoint&) = delete;
  ZrEndpoint& operator=(const ZrEndpoint&) = delete;

  // Binds the port (with broadcasting allowed). A second Open closes first.
  ZrStatus Open(const ZrEndpointOptions& options = {});
  void Close();
  bool IsOpen() const;

  // For poll or epoll: readable when a datagram waits. -1 while closed.
  // While the port is shared it is an epoll descriptor that stays the same
  // whichever program holds the port meanwhile; wait on it, read nothing
  // from it.
  int Descriptor() const;
  // Datagrams that arrived at a shared port while this endpoint was too
  // far behind to take them (its room, receiveBufferBytes, was full): the
  // holder drops them for this endpoint alone and counts them here.
  uint64_t Dropped() const;
  uint16_t Port() const;
  // The receive buffer that the system granted (it may give more or less
  // than was asked for).
  int ReceiveBufferBytes() const;

  // Waits at most waitMs (0: not at all; negative: without limit) for the
  // first datagram, then takes every datagram waiting, up to `max`, in one
  // batch into out[0] to out[count - 1].
  //
  // With `types`, only datagrams of those types are decoded: any other is
  // judged from a look at its field ids (ZrLookAtFields) and costs no more
  // than a datagram the codec refuses at its first check, however many
  // channels it carries. An empty list decodes nothing; null, every type.
  ZrReceived Receive(int waitMs, ZrArrival* out, int max,
                     const std::vector<int32_t>* types = nullptr);
  // One datagram; outcome kNothing when none arrived within waitMs.
  ZrStatus ReceiveOne(int waitMs, ZrArrival* out);
  // As Receive, but each arrival is handed to `take` as soon as it is
  // judged, its record read in place (arrival.decoded) and not copied into
  // arrival.record, which stays empty: the way to take bursts of thousands
  // of answers. The arrival lives only during the call of `take`, which may
  // send from this endpoint but not receive from it: the batch being handed
  // out is in the endpoint's buffers. A failure after some datagrams were
  // handed out is returned by the next receive.
  ZrReceived ReceiveEach(int waitMs, int max, const std::function<void(const ZrArrival&)>& take,
                         const std::vector<int32_t>* types = nullptr);

  // Composes and sends a request to `to`:`port`, leaving by `route`.
  ZrStatus Send(const ZrCommRequest& request, in_addr to, int port = kZrDevicePort,
                ZrRoute route = {});
  // Sends bytes composed beforehand.
  ZrStatus SendDatagram(const unsigned char* data, size_t size, in_addr to,
                        int port = kZrDevicePort, ZrRoute route = {});

  // Send errors that the system reported after the send had returned (with
  // IP_RECVERR: an ICMP error from the far side, such as a port or a host
  // unreachable), each naming where the datagram went; taken from the
  // socket's queue here and by every Receive, and forgotten once returned.
  // At most 64 wait; beyond, one more status says how many were not kept.
  // A send that the link's full queue drops fails at once with ENOBUFS.
  // Not available on a shared port (sharePort), whose holder owns the socket.
  std::vector<ZrStatus> TakeLateSendErrors();

  // Called with every datagram sent or received, for a capture, on the
  // thread that sends or receives; kept until replaced (an empty one
  // removes it) or the endpoint ends.
  void SetObserver(ZrPacketObserver observer);

 private:
  struct Impl;  // the socket, its batch buffers, decoder and bookkeeping
  std::unique_ptr<Impl> impl_;
};

#endif  // ZRCOMM_ENDPOINT_H
