// libzrcomm-discovery.
//
// The device side: binds the device port, hands every request with where it
// came from to a handler, and sends the handler's replies from chosen local
// addresses to the requester at the agreed reply port, optionally spread
// over a window. For simulators, and for fake devices in a program's tests.
#ifndef ZRCOMM_RESPONDER_H
#define ZRCOMM_RESPONDER_H

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "zrcomm/endpoint.h"
#include "zrcomm/export.h"
#include "zrcomm/records.h"
#include "zrcomm/status.h"

struct ZrResponderOptions {
  std::vector<in_addr> addresses;  // bind the device port on each; none: every address
  int port = kZrDevicePort;
  int replyPort = kZrHostPort;  // 0: the port the request came from
  int spreadMs = 0;             // each reply waits a random time up to this, 0 to 600000
  uint64_t seed = 0;            // of the delays; 0 picks one
  int receiveBufferBytes = 1 << 20;
  // Replies waiting for their time at most; a flood of requests beyond this
  // is answered no further (RepliesDropped counts what was not queued).
  int maxPendingReplies = 1 << 18;
};

class ZRCOMM_API ZrResponder {
 public:
  // The replies a handler makes for one request.
  class ZRCOMM_API Replies {
   public:
    // A reply composed now from a record; a refusal is returned and nothing
    // is queued.
    ZrStatus Add(in_addr from, const ZrCommRequest& reply);
    // A reply composed beforehand; the bytes are copied.
    void AddDatagram(in_addr from, const unsigned char* data, size_t size);

   private:
    friend class ZrResponder;
    struct Reply {
      in_addr from;
      std::vector<unsigned char> bytes;
    };
    std::vector<Reply> replies_;
  };

  // Called for every datagram that arrives, accepted or refused.
  using Handler = std::function<void(const ZrArrival& request, Replies& replies)>;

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
  // Steps until Cancel, or for durationMs when it is not negative.
  ZrStatus Run(int durationMs = -1);
  void Cancel();  // from any thread

  int64_t RequestsSeen() const { return requests_; }
  int64_t RepliesSent() const { return replies_; }
  // Replies that could not be sent, and why the last one failed.
  int64_t RepliesFailed() const { return failed_; }
  int64_t RepliesDropped() const { return dropped_; }
  const ZrStatus& LastSendFailure() const { return lastFailure_; }
  // The endpoints, one per bound address, to observe their traffic.
  ZrEndpoint& Endpoint(size_t i) { return *endpoints_[i]; }
  size_t EndpointCount() const { return endpoints_.size(); }

 private:
  struct Pending {
    int64_t dueMs;
    uint64_t order;
    size_t endpoint;
    sockaddr_in to;
    Replies::Reply reply;
    bool operator>(const Pending& other) const {
      return dueMs != other.dueMs ? dueMs > other.dueMs : order > other.order;
    }
  };
  void SendDue(int64_t nowMs);

  Handler handler_;
  ZrResponderOptions options_;
  std::vector<std::unique_ptr<ZrEndpoint>> endpoints_;
  std::vector<ZrArrival> arrivals_;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending_;
  std::mt19937_64 random_;
  uint64_t order_ = 0;
  std::atomic<bool> cancelled_{false};
  int wakeFd_ = -1;
  int64_t requests_ = 0;
  int64_t replies_ = 0;
  int64_t failed_ = 0;
  int64_t dropped_ = 0;
  ZrStatus lastFailure_;
};

#endif  // ZRCOMM_RESPONDER_H
