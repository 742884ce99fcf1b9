// libzrcomm-discovery.
//
// The one check of a network setting, before it is sent: what no device
// should be given (refused, with the reason), and what is likely a mistake
// (a warning, which refuses too unless the caller forces it). The
// configuration runs it; the tool, the page and the bindings run it on
// their input the same way.
#ifndef ZRCOMM_SETTING_CHECK_H
#define ZRCOMM_SETTING_CHECK_H

#include <deque>
#include <string>
#include <vector>

#include "zrcomm/catalogue.h"
#include "zrcomm/discovery.h"
#include "zrcomm/export.h"
#include "zrcomm/interfaces.h"
#include "zrcomm/records.h"
#include "zrcomm/status.h"

enum class ZrFindingLevel {
  kRefused,  // never sent
  kWarning,  // sent only when forced
};

struct ZrSettingFinding {
  ZrFindingLevel level = ZrFindingLevel::kRefused;
  unsigned fieldId = 0;  // the member it is about
  std::string reason;    // one line that names the member and its value
};

// What the check knows besides the setting. Every pointer may be null: the
// checks that need it are then not made.
struct ZrSettingContext {
  const ZrDevice* device = nullptr;  // the device changed: the link it answered on
  const std::vector<ZrLocalAddress>* locals = nullptr;  // the host's addresses
  const std::deque<ZrDevice>* others = nullptr;         // devices discovered beside it
  // Off, an address in use (by `others` or the host) is not looked for: a
  // caller that checks a plan of many changes as a whole does it itself.
  bool addressesInUse = true;
};

// Checks the members `changedFields` of `setting` (the record as it would
// be sent), and the address, netmask and gateways together when any of
// them changes. Refused:
// - a netmask whose ones are not contiguous;
// - an address (or a gateway other than 0.0.0.0) that is 0.0.0.0, in
//   127.0.0.0/8, multicast (224.0.0.0/4), 255.255.255.255, or the network
//   or broadcast address of its own subnet (prefixes up to /30);
// - a text longer than its member's capacity (the member's size less the
//   terminator) or holding a control character (below 0x20, 0x7f, and
//   U+0080 to U+009F).
// Warned:
// - a gateway outside the address's subnet;
// - an address that another discovered device has (configured or answered
//   from) or one of the host's own;
// - an address outside the subnet of the host's address on the link the
//   device answered on (the host no longer reaches it there without a route).
ZRCOMM_API std::vector<ZrSettingFinding> ZrCheckSetting(const ZrCommRequest& setting,
                                                        const std::vector<unsigned>& changedFields,
                                                        const ZrSettingContext& context = {});

// A text for a text member, before it is stored (a record cuts it to the
// member's size): refused when over the capacity or holding a control
// character; null reason when fine.
ZRCOMM_API std::vector<ZrSettingFinding> ZrCheckSettingText(const ZrFieldInfo& row,
                                                            const std::string& text);

// Ok when nothing is refused and, unless `force`, nothing warned; otherwise
// kInvalidArgument whose reason joins the findings that stop it.
ZRCOMM_API ZrStatus ZrSettingVerdict(const std::vector<ZrSettingFinding>& findings, bool force);

// "refused", "warning"
ZRCOMM_API const char* ZrFindingLevelText(ZrFindingLevel level);

#endif  // ZRCOMM_SETTING_CHECK_H
