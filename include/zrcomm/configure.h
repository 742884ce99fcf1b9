// Safe configuration of one device's network settings: read-modify-write
// from the record the device gave in discovery, sent through the interface
// it answered on, retried, and confirmed by asking the device again.
#ifndef ZRCOMM_CONFIGURE_H
#define ZRCOMM_CONFIGURE_H

#include <cstdint>
#include <deque>
#include <vector>

#include "zrcomm/catalogue.h"
#include "zrcomm/discovery.h"
#include "zrcomm/endpoint.h"
#include "zrcomm/export.h"
#include "zrcomm/status.h"

struct ZrConfigureOptions {
  int32_t type = 1;             // the network-setting request; 14 is the other form
  int retries = 2;              // attempts after the first, 0 to 20
  int answerMs = 1000;          // how long each attempt waits for the device to answer again
  unsigned identityField = 14;  // as in the discovery
  unsigned addresseeField = 4;  // carries the identity of the device addressed
  // The device's own address. The confirmation is asked at the address the
  // device answered from, and by broadcast when this field is among the
  // changes (the old address may be gone, the new one unreachable).
  unsigned addressField = 7;
  int devicePort = kZrDevicePort;
};

enum class ZrConfigureOutcome {
  kConfirmed,     // the device answered with every changed member as sent
  kNotConfirmed,  // it answered, but `differing` members are not as sent
  kNoAnswer,      // it never answered again
  kFailed,        // nothing was sent, or a send failed: see status
};

struct ZrConfigureResult {
  ZrConfigureOutcome outcome = ZrConfigureOutcome::kFailed;
  ZrStatus status;
  ZrCommRequest sent;                         // the request, as it went out
  ZrCommRequest answer;                       // the device's last answer, when it answered
  std::vector<const ZrFieldInfo*> differing;  // members of `sent` that the answer lacks
  int attempts = 0;
};

// Sends `device` its own record with the fields `changedFields` taken from
// `changes`, and nothing else different. Each changed field must be one of
// the setting type's body; an unknown or foreign field is an error and
// nothing is sent. Blocks for at most (1 + retries) * answerMs.
ZRCOMM_API ZrConfigureResult ZrConfigure(ZrEndpoint& endpoint, const ZrDevice& device,
                                         const ZrCommRequest& changes,
                                         const std::vector<unsigned>& changedFields,
                                         const ZrConfigureOptions& options = {});

// The same for the device among `found` whose identity is `identity`; one
// that was not discovered is kFailed with kNotDiscovered, and nothing is sent.
ZRCOMM_API ZrConfigureResult ZrConfigureByIdentity(ZrEndpoint& endpoint,
                                                   const std::deque<ZrDevice>& found,
                                                   const std::vector<unsigned char>& identity,
                                                   const ZrCommRequest& changes,
                                                   const std::vector<unsigned>& changedFields,
                                                   const ZrConfigureOptions& options = {});

// "confirmed", "not confirmed", "no answer", "failed"
ZRCOMM_API const char* ZrConfigureOutcomeText(ZrConfigureOutcome outcome);

#endif  // ZRCOMM_CONFIGURE_H
