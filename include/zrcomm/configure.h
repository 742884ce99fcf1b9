// libzrcomm-discovery.
//
// Safe configuration of one device's network settings: read-modify-write
// from the record the device gave in discovery, checked, sent through the
// interface it answered on, and confirmed by asking the device again there.
//
// Run it on the caller's thread with ZrConfigure (or Run), or from an event
// loop: watch the Descriptors for reading, wake after TimeoutMs at the
// latest, and call Step whenever either happens, until Done. Cancel may come
// from any thread and from a signal handler.
#ifndef ZRCOMM_CONFIGURE_H
#define ZRCOMM_CONFIGURE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "zrcomm/catalogue.h"
#include "zrcomm/discovery.h"
#include "zrcomm/endpoint.h"
#include "zrcomm/export.h"
#include "zrcomm/limits.h"
#include "zrcomm/roles.h"
#include "zrcomm/run.h"
#include "zrcomm/setting_check.h"
#include "zrcomm/status.h"

struct ZrConfigureOptions {
  // The network-setting request: 1, or 14 (the other form); any other type
  // is an error and nothing is sent.
  int32_t type = kZrNetworkSettingType;
  int retries = 2;      // attempts after the first, kZrConfigureRetries
  int answerMs = 1000;  // how long an attempt waits for an answer, kZrConfigureAnswerMs
  // After an answer with other values than sent, how long the attempt
  // still waits for one as sent, 0 to answerMs: an answer to another
  // program's question, sent before the device took the setting, may
  // arrive first. Then the next attempt goes out at once.
  int settleMs = 200;
  unsigned identityField = kZrIdentityFieldId;    // as in the discovery
  unsigned addresseeField = kZrAddresseeFieldId;  // carries the identity of the device addressed
  // The device's own address. When it is among the changes, the
  // confirmation is asked by broadcast on the device's link (the old
  // address is gone); otherwise at the device's address, out of that link.
  unsigned addressField = kZrAddressFieldId;
  int devicePort = kZrDevicePort;

  // Members of the setting that the device's information does not carry
  // (field 38 of types 1 and 14): what the device holds there cannot be
  // read, so a configuration that would send one of them without the
  // caller naming its value in `changedFields` is refused, and names it.
  // With this on, they go out as the discovered record holds them (zero
  // for a record from an information answer), and the result lists them in
  // `unconfirmed`.
  bool sendUnreadAsRecorded = false;

  // The setting check (zrcomm/setting_check.h) runs on the changed members
  // before anything is sent: a refusal always stops it; a warning stops it
  // unless `force`. `others`, when given, are the devices discovered beside
  // this one (an address one of them has is warned about); it must stay
  // valid until Start returns.
  bool force = false;
  const std::deque<ZrDevice>* others = nullptr;
};

enum class ZrConfigureOutcome {
  kConfirmed,     // the device answered with every changed member as sent
  kNotConfirmed,  // it answered, but `differing` members are not as sent
  kNoAnswer,      // the setting went out; the device never answered again
  kFailed,        // nothing was sent: bad arguments, or the first send failed
  // The setting went out (the device may have applied it), then sending
  // the next datagram or receiving failed: see status.
  kSentNotConfirmed,
  kRefused,      // the setting check refused it; nothing was sent (see findings)
  kInterrupted,  // cancelled; `settingSent` says whether the setting had gone out
};

struct [[nodiscard]] ZrConfigureResult {
  ZrConfigureOutcome outcome = ZrConfigureOutcome::kFailed;
  ZrStatus status;
  ZrCommRequest sent;                         // the request, as it went out
  ZrCommRequest answer;                       // the device's last answer, when it answered
  std::vector<const ZrFieldInfo*> differing;  // members of `sent` that the answer lacks
  // Members sent that no answer can confirm (the device's information does
  // not carry them), whether named or sent as recorded.
  std::vector<const ZrFieldInfo*> unconfirmed;
  std::vector<ZrSettingFinding> findings;  // of the setting check, warnings included
  ZrReach answeredFrom;                    // where the last answer came from
  int attempts = 0;                        // settings sent
  int answers = 0;                         // answers of the device taken
  bool settingSent = false;
};

class ZRCOMM_API ZrConfiguration {
 public:
  // The endpoint must stay open while the configuration runs; the device,
  // the changes and the fields are copied. Sends `device` its own record
  // with the fields `changedFields` taken from `changes`, and nothing else
  // different. Each changed field must be one of the setting type's body;
  // an unknown or foreign field is an error and nothing is sent.
  ZrConfiguration(ZrEndpoint& endpoint, const ZrDevice& device, const ZrCommRequest& changes,
                  std::vector<unsigned> changedFields, ZrConfigureOptions options = {});
  ~ZrConfiguration();
  ZrConfiguration(const ZrConfiguration&) = delete;
  ZrConfiguration& operator=(const ZrConfiguration&) = delete;

  // Checks the arguments and the setting, then sends the first attempt. An
  // error (and Done, with the outcome kFailed or kRefused) when nothing
  // could be sent.
  ZrStatus Start();
  // Start if not started, then wait and Step until Done, or until the
  // hooks stop it (it ends kInterrupted, nothing further sent) or pause it
  // (zrcomm/run.h). Blocks for at most (1 + retries) * answerMs.
  ZrStatus Run(const ZrRunHooks& hooks = {});

  // The descriptors to watch for reading while not Done (the same ones for
  // the configuration's whole life).
  std::vector<int> Descriptors() const;
  // Milliseconds until Step is due though nothing is readable; 0 when it is
  // due now, -1 when Done.
  int TimeoutMs() const;
  // Takes every datagram waiting, without blocking: an answer as sent ends
  // the configuration at once (confirmed); one with other values ends the
  // attempt settleMs later unless one as sent comes; an attempt whose wait
  // passed without an answer is followed by the next. Only an error of the
  // configuration itself is returned; the outcome is in Result.
  ZrStatus Step();
  // From any thread or a signal handler: no further datagram is sent, and
  // the configuration ends kInterrupted at its next Step (or Start).
  void Cancel();

  bool Done() const;
  const ZrConfigureResult& Result() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The members that a setting of `type` sends but the device's information
// does not carry, less those among `changedFields`: what a configuration
// refuses to send unless sendUnreadAsRecorded (field38 for types 1 and 14).
ZRCOMM_API std::vector<const ZrFieldInfo*> ZrUnreadSettingMembers(
    int32_t type, const std::vector<unsigned>& changedFields);

// The blocking form: Run, then the result.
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

// "confirmed", "not confirmed", "no answer", "failed", "sent, not
// confirmed", "refused", "interrupted"
ZRCOMM_API const char* ZrConfigureOutcomeText(ZrConfigureOutcome outcome);

#endif  // ZRCOMM_CONFIGURE_H
