// libzrcomm-discovery.
//
// Discovery: ask every device for its information, on every chosen link and
// at chosen addresses, and list each device once by its identity.
//
// Run it on the caller's thread with Run, or from an event loop: watch the
// Descriptors for reading, wake after TimeoutMs at the latest, and call
// Step whenever either happens, until Done. Cancel may come from any thread.
// libzrcomm-discovery.
#ifndef ZRCOMM_DISCOVERY_H
#define ZRCOMM_DISCOVERY_H

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "zrcomm/endpoint.h"
#include "zrcomm/export.h"
#include "zrcomm/interfaces.h"
#include "zrcomm/limits.h"
#include "zrcomm/packed_record.h"
#include "zrcomm/retry.h"
#include "zrcomm/roles.h"
#include "zrcomm/run.h"
#include "zrcomm/status.h"

// One way a device was reached: the address and port it answered from and
// the interface its answer came in on.
struct ZrReach {
  in_addr address{};
  uint16_t port = 0;
  unsigned interfaceIndex = 0;
  std::string interfaceName;
};

// A device found, kept in about a kilobyte: its latest answer is packed
// (ZrPackedRecord), and Record() unpacks it.
struct ZrDevice {
  std::vector<unsigned char> identity;  // the identity member's bytes
  ZrPackedRecord answer;                // its latest answer
  std::vector<ZrReach> reaches;         // each distinct way, first one first
  int answers = 0;

  // The latest answer as a record (3.8 KB, built afresh on each call).
  ZrCommRequest Record() const { return answer.Unpack(); }
};

struct ZrDiscoveryOptions {
  // Limited broadcast (255.255.255.255) out of each of `interfaces`, from
  // that interface's own address. With broadcast on and no interfaces,
  // every interface that is up and can broadcast.
  bool broadcast = true;
  std::vector<ZrLocalAddress> interfaces;
  // Devices asked directly; asked at addresses alone (no broadcast), the
  // discovery takes answers from these addresses only.
  std::vector<in_addr> unicast;
  std::vector<in_addr> directed;  // subnet broadcast addresses, such as 198.19.255.255

  int timeoutMs = 3000;  // a hard deadline from Start, kZrDiscoveryTimeoutMs
  ZrRetryPolicy retry;
  int expect = -1;    // stop as soon as this many devices answered; -1 never
  uint64_t seed = 0;  // of the retry jitter; 0 picks one

  int32_t requestType = kZrInformationType;  // the information request
  // Accepted as answers; a datagram of any other type is never decoded.
  std::vector<int32_t> replyTypes{std::begin(kZrInformationReplyTypes),
                                  std::end(kZrInformationReplyTypes)};
  unsigned identityField = kZrIdentityFieldId;  // the field that tells devices apart
  int devicePort = kZrDevicePort;               // kZrPorts

  // Bounds on what hostile or broken devices can make a discovery keep:
  // answers from new identities beyond maxDevices are ignored (onIgnored
  // hears of each, with the same reason), and at most maxReaches ways are
  // kept per device.
  int maxDevices = kZrDefaultMaxDevices;
  int maxReaches = 16;

  // A device seen for the first time, straight away.
  std::function<void(const ZrDevice&)> onDevice;
  // Ends the discovery (kFound) once it returns true for a device first
  // seen, for a program that looks for one device in particular.
  std::function<bool(const ZrDevice&)> until;
  // A datagram that is no answer (refused, another type, no identity), and
  // why; an accepted one's record is arrival.decoded, during the call.
  std::function<void(const ZrArrival&, const std::string& why)> onIgnored;
  // A send that failed on one way out, at once (ENOBUFS when the link's
  // queue is full) or as the system reported later (a port or host
  // unreachable: ZrEndpoint::TakeLateSendErrors); discovery goes on with
  // the others.
  std::function<void(const ZrStatus&)> onSendFailed;
};

enum class ZrDiscoveryEnd {
  kRunning,
  kDeadline,     // the timeout passed
  kExpected,     // `expect` devices answered
  kAllAnswered,  // only unicast targets were asked, and every one answered
  kFound,        // `until` was true for a device first seen
  kCancelled,
  kFailed,  // see the status of Start or Step
};

// One way out that each round of sends takes, and the answers it brought.
enum class ZrAskedKind {
  kBroadcast,  // 255.255.255.255 out of one interface, from its address
  kDirected,   // a subnet's broadcast address, from the host's address on it
  kDevice,     // one device's address
};

struct ZrAsked {
  ZrAskedKind kind = ZrAskedKind::kDevice;
  in_addr to{};
  // The address and interface it leaves from; zero when the routing
  // chooses (a device asked, a directed broadcast to no local subnet).
  ZrRoute route;
  std::string interfaceName;  // of route.interfaceIndex; empty when it is zero
  // Answers taken: from `to` for a device asked, else in on the interface
  // it left by (none counted when the routing chose).
  int64_t answers = 0;
};

class ZRCOMM_API ZrDiscovery {
 public:
  // The endpoint must stay open while the discovery runs; answers arrive
  // at its port.
  ZrDiscovery(ZrEndpoint& endpoint, ZrDiscoveryOptions options);
  ~ZrDiscovery();
  ZrDiscovery(const ZrDiscovery&) = delete;
  ZrDiscovery& operator=(const ZrDiscovery&) = delete;

  // Checks the options, then makes the first sends. Bad options are an
  // error that names what is wrong, and nothing is sent; so is a first
  // round in which no send succeeded (the discovery then ends kFailed).
  ZrStatus Start();
  // Start if not started, then wait and Step until Done, or until the
  // hooks stop it (it ends kCancelled) or pause it (zrcomm/run.h).
  ZrStatus Run(const ZrRunHooks& hooks = {});

  // The descriptors to watch for reading while not Done (the same ones for
  // the discovery's whole life, so that a loop can remove them after).
  std::vector<int> Descriptors() const;
  // Milliseconds until Step is due though nothing is readable (a retry or
  // the deadline); 0 when it is due now, -1 when Done.
  int TimeoutMs() const;
  // Takes every datagram waiting, without blocking, makes the sends that
  // are due and checks the end.
  ZrStatus Step();
  // From any thread: the discovery ends at its next Step.
  void Cancel();

  // From any thread, as are Cancel and DevicesFrom.
  bool Done() const;
  ZrDiscoveryEnd End() const;
  // Every device found so far, in the order first seen. References stay
  // valid while the discovery lives; read them on the thread that steps.
  const std::deque<ZrDevice>& Devices() const;
  // From any thread, while another steps: copies of the devices found from
  // the `first`-th (0 for all) on, in the order first seen.
  std::vector<ZrDevice> DevicesFrom(size_t first) const;
  int SendsMade() const;
  // The ways out that each round of sends takes, once started, in the
  // order: broadcasts, directed broadcasts, devices asked. With more than
  // one, a device may answer the same round by several.
  const std::vector<ZrAsked>& Asked() const;
  size_t WaysOut() const;
  int64_t DatagramsReceived() const;
  // Answers from new identities ignored because maxDevices was reached.
  int64_t DevicesOverLimit() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The device whose identity is `identity`, or null.
ZRCOMM_API const ZrDevice* ZrFindDevice(const std::deque<ZrDevice>& devices,
                                        const std::vector<unsigned char>& identity);

// "deadline", "expected devices answered", ...
ZRCOMM_API const char* ZrDiscoveryEndText(ZrDiscoveryEnd end);

#endif  // ZRCOMM_DISCOVERY_H
