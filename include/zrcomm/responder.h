// libzrcomm-discovery.
//
// The device side: binds the device port, hands every request with where it
// came from to a handler, and sends the handler's replies from chosen local
// addresses to the requester at the agreed reply port, optionally spread
// over a window. For simulators, and for fake devices in a program's tests.
// libzrcomm-discovery.
#ifndef ZRCOMM_RESPONDER_H
#define ZRCOMM_RESPONDER_H

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zrcomm/endpoint.h"
#include "zrcomm/export.h"
#include "zrcomm/limits.h"
#include "zrcomm/records.h"
#include "zrcomm/run.h"
#include "zrcomm/status.h"

struct ZrResponderOptions {
  std::vector<in_addr> addresses;  // bind the device port on each; none: every address
  int port = kZrDevicePort;        // kZrPorts
  int replyPort = kZrHostPort;     // kZrResponderReplyPorts; 0: the port the request came from
  int spreadMs = 0;   // each reply waits a random time up to this, kZrResponderSpreadMs
  uint64_t seed = 0;  // of the delays; 0 picks one
  int receiveBufferBytes = 1 << 20;
  // Replies waiting for their time at most; a flood of requests beyond this
  // is answered no further (RepliesDropped counts what was not queued).
  int maxPendingReplies = 1 << 18;
};

class ZRCOMM_API ZrResponder {
 public:
  struct Impl;

  // The replies a handler makes for one request.
  class ZRCOMM_API Replies {
   public:
    // A reply composed now from a record; a refusal is returned and nothing
    // is queued.
    ZrStatus Add(in_addr from, const ZrCommRequest& reply);
    // A reply composed beforehand; the bytes are copied.
    void AddDatagram(in_addr from, const unsigned char* data, size_t size);

    Replies(const Replies&) = delete;
    Replies& operator=(const Replies&) = delete;

   private:
    friend class ZrResponder;
    friend struct Impl;
    struct Queue;
    explicit Replies(Queue& queue) : queue_(queue) {}
    Queue& queue_;
  };

  // Called for every datagram that arrives, accepted or refused.
  using Handler = std::function<void(const ZrArrival& request, Replies& replies)>;

  // One reply: the address it leaves from and its bytes.
  struct Reply {
    in_addr from;
    std::vector<unsigned char> bytes;
  };
  // What `handler` replies to one request, in order, without a socket: for
  // tests of a handler.
  static std::vector<Reply> RepliesTo(const Handler& handler, const ZrArrival& request);

  ZrResponder(Handler handler, ZrResponderOptions options = {});
  ~ZrResponder();
  ZrResponder(const ZrResponder&) = delete;
  ZrResponder& operator=(const ZrResponder&) = delete;

  // Binds the port on every address; an error names the address.
  ZrStatus Open();

  // Event-loop form, as ZrDiscovery's.
  std::vector<int> Descriptors() const;
  int TimeoutMs() const;  // until the next reply is due; -1 when none waits
  ZrStatus Step();
  // Opens if not open, then waits and steps until Cancel or the hooks stop
  // it, for durationMs when it is not negative (zrcomm/run.h). A pause
  // returns with the replies still waiting, to be sent by the next run.
  ZrStatus Run(int durationMs = -1, const ZrRunHooks& hooks = {});
  // From any thread: the run in progress ends, or the next one at once if
  // none is; the run after that runs again.
  void Cancel();

  // The counts may be read from any thread while another runs.
  int64_t RequestsSeen() const;
  int64_t RepliesSent() const;
  // Replies that could not be sent, and why the last one failed.
  int64_t RepliesFailed() const;
  int64_t RepliesDropped() const;
  const ZrStatus& LastSendFailure() const;
  // The endpoints, one per bound address, to observe their traffic.
  ZrEndpoint& Endpoint(size_t i);
  size_t EndpointCount() const;

 private:
  std::unique_ptr<Impl> impl_;
};

#endif  // ZRCOMM_RESPONDER_H
