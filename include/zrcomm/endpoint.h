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

#include "zrcomm/datagram.h"
#include "zrcomm/export.h"
#include "zrcomm/interfaces.h"
#include "zrcomm/limits.h"
#include "zrcomm/records.h"
#include "zrcomm/roles.h"  // kZrHostPort, kZrDevicePort
#include "zrcomm/status.h"

struct ZrEndpointOptions {
  // Devices answer the host at kZrHostPort whatever port a request left
  // from: another port receives their answers only from peers told to
  // answer there. 0 takes a free port of this endpoint's own, never
  // shared: for sending, or for peers that answer the port a request came
  // from.
  int port = kZrHostPort;  // kZrEndpointPorts
  in_addr bindAddress{};   // zero: every local address
  // On, the programs of this host that open the port all receive every
  // datagram that arrives at it: the first holds the port and passes each
  // datagram on to the others over a local socket, and when it ends one of
  // the others takes the port over (docs/integrating.md). Off, this
  // endpoint wants the port to itself: kAddressInUse when any other
  // program has it, and no other may join it.
  bool sharePort = true;
  // Who else may share the port this endpoint holds, and whose holder it
  // trusts: its own user and root, and the members of this group (a name
  // or a number). Empty: the group named by the environment variable
  // ZRCOMM_SHARE_GROUP, when set.
  std::string shareGroup;
  // Room for a burst of answers; 0 keeps the system's default (about 200 KiB,
  // which a few hundred devices answering at once overflow). While the port
  // is shared, also the room for the datagrams passed on to this endpoint.
  int receiveBufferBytes = 1 << 20;
  int batch = 64;  // datagrams taken per system call, kZrEndpointBatch
  // Off, a datagram that carries channel fields although its type has none
  // is refused before it is decoded (ZrFieldsBelongToType); on, it is
  // decoded like any other.
  bool keepForeignChannels = false;
  // The endpoint's own log lines about the datagrams it refuses, where the
  // library's lines go (zrcomm/log.h): of each kind of refusal the first at
  // once, then at most one line per this many milliseconds with how many
  // more came (the codec's lines about each are in its reason, not in the
  // log); 0 logs none.
  int refusalLogMs = 10000;
};

enum class ZrOutcome {
  kNothing,   // no datagram arrived in time
  kRefused,   // arrived, and was refused (refusal, result and reason say why)
  kAccepted,  // arrived and decoded into record
  // Arrived, of a type that the receive did not ask for (`type` says which):
  // looked at, never decoded.
  kNotAsked,
};

// Why an arrival was not decoded into a record, in a word to count by.
enum class ZrRefusal {
  kNone,             // accepted, or nothing arrived
  kCodec,            // the codec refused it: `result` is its code
  kOversized,        // longer than a datagram may be, so cut short
  kForeignChannels,  // channel fields in a type that has none (ZrFieldsBelongToType)
  kTypeNotAsked,     // of a type not asked for (outcome kNotAsked)
};

struct ZrArrival {
  ZrOutcome outcome = ZrOutcome::kNothing;
  sockaddr_in from{};  // sender's address and port
  in_addr to{};        // destination in the IP header: ours, or a broadcast
  unsigned interfaceIndex = 0;
  std::string interfaceName;  // "#index" when the system no longer knows it
  size_t size = 0;            // bytes received
  bool truncated = false;     // longer than a datagram may be; refused
  // Of the parse; kOk when accepted, 0 when refused before parsing (cut
  // short, or fields that do not belong to its type).
  int32_t result = 0;
  ZrRefusal refusal = ZrRefusal::kNone;
  // The type it decoded to, or, not decoded, the one a look at its fields
  // found (0 when it has none or is not framed at all).
  int32_t type = 0;
  std::string reason;    // why it was refused or not asked for
  ZrCommRequest record;  // when accepted, from Receive and ReceiveOne
  // When accepted by ReceiveEach: the record, read in place in the
  // endpoint's decoder, valid until the endpoint's next receive; null
  // otherwise (Receive and ReceiveOne fill record instead).
  const ZrCommRequest* decoded = nullptr;
  // The datagram's bytes, valid until the endpoint's next Receive.
  const unsigned char* data = nullptr;
};

// One datagram that went out or came in, for a capture.
struct ZrPacketEvent {
  bool sent = false;
  sockaddr_in local{};  // for a send without a chosen source: its route's source
  sockaddr_in remote{};
  const unsigned char* data = nullptr;
  size_t size = 0;
};
using ZrPacketObserver = std::function<void(const ZrPacketEvent&)>;

// The refusal's name, for a count by reason: the result code's name for the
// codec's refusals ("kErrChecksum"), "oversized", "channel fields in a type
// without channels", "a type not asked for"; "" for none.
ZRCOMM_API const char* ZrRefusalName(const ZrArrival& arrival);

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
  // batch. Returns how many arrivals it filled (outcome kRefused, kAccepted
  // or kNotAsked), 0 when nothing arrived or a signal interrupted the wait,
  // -1 with `status` on a failure.
  //
  // With `types`, only datagrams of those types are decoded: any other is
  // judged from a look at its field ids (ZrLookAtFields) and costs no more
  // than a datagram the codec refuses at its first check, however many
  // channels it carries. An empty list decodes nothing; null, every type.
  int Receive(int waitMs, ZrArrival* out, int max, ZrStatus* status = nullptr,
              const std::vector<int32_t>* types = nullptr);
  // One datagram; outcome kNothing when none arrived within waitMs.
  ZrStatus ReceiveOne(int waitMs, ZrArrival* out);
  // As Receive, but each arrival is handed to `take` as soon as it is
  // judged, its record read in place (arrival.decoded) and not copied into
  // arrival.record, which stays empty: the way to take bursts of thousands
  // of answers. The arrival lives only during the call of `take`.
  int ReceiveEach(int waitMs, int max, const std::function<void(const ZrArrival&)>& take,
                  ZrStatus* status = nullptr, const std::vector<int32_t>* types = nullptr);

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
