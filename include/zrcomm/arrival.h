// libzrcomm-discovery.
//
// What a host endpoint tells of each datagram it receives: where it came
// from, where it was sent to, the interface it arrived on, and whether the
// codec accepted it (and if not, why); and what one receive took.
#ifndef ZRCOMM_ARRIVAL_H
#define ZRCOMM_ARRIVAL_H

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "zrcomm/export.h"
#include "zrcomm/records.h"
#include "zrcomm/status.h"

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

// The refusal's name, for a count by reason: the result code's name for the
// codec's refusals ("kErrChecksum"), "oversized", "channel fields in a type
// without channels", "a type not asked for"; "" for none.
ZRCOMM_API const char* ZrRefusalName(const ZrArrival& arrival);

// What one receive took: how many arrivals it filled (outcome kRefused,
// kAccepted or kNotAsked; 0 when nothing arrived in time or a signal
// interrupted the wait), or the failure, with a count of 0.
struct [[nodiscard]] ZrReceived {
  ZrStatus status;
  int count = 0;

  bool ok() const { return status.ok(); }
  explicit operator bool() const { return ok(); }
};

#endif  // ZRCOMM_ARRIVAL_H
