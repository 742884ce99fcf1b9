// libzrcomm-discovery.
//
// Many devices at once: a plan of changes (one per device) checked as a
// whole before anything is sent, then configured one after the other on
// one endpoint, each outcome reported as it comes and, when asked,
// appended to a change log.
#ifndef ZRCOMM_CONFIGURE_MANY_H
#define ZRCOMM_CONFIGURE_MANY_H

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "zrcomm/change_log.h"
#include "zrcomm/configure.h"
#include "zrcomm/discovery.h"
#include "zrcomm/endpoint.h"
#include "zrcomm/export.h"
#include "zrcomm/interfaces.h"

// One device's part of a plan: as for ZrConfigure.
struct ZrPlannedChange {
  ZrDevice device;
  ZrCommRequest changes;
  std::vector<unsigned> changedFields;
};

// What is wrong with a plan; any finding refuses it.
struct ZrPlanFinding {
  enum Kind {
    kPlan,     // of the plan as a whole (ZrCheckPlan)
    kRefused,  // the setting check refuses the change
    kWarning,  // the setting check warns, and the caller does not force it
    kUnread,   // a member no device reports, which the caller did not say to send
  };
  size_t index = 0;      // the change it is about
  unsigned fieldId = 0;  // the member, 0 for the change as a whole
  std::string reason;    // one line
  Kind kind = kPlan;
};

// The plan's own conflicts, with `seen` (the devices discovered, those of
// the plan among them or not) and the host's addresses (`locals`; empty to
// list them now):
// - a device that two changes name;
// - an address (the address member, field07) that two changes give;
// - an address given that a device outside the plan has (configured or
//   answered from), or that a device of the plan keeps;
// - an address given that is one of the host's own.
ZRCOMM_API std::vector<ZrPlanFinding> ZrCheckPlan(const std::vector<ZrPlannedChange>& plan,
                                                  const std::deque<ZrDevice>& seen,
                                                  std::vector<ZrLocalAddress> locals = {});

// Each change of the plan by itself, as a configuration would check it
// before sending: the setting check (zrcomm/setting_check.h; an address in
// use is ZrCheckPlan's to find), its warnings unless `force`, and the
// members that devices do not report unless `sendUnread`.
ZRCOMM_API std::vector<ZrPlanFinding> ZrCheckPlanSettings(const std::vector<ZrPlannedChange>& plan,
                                                          int32_t type = 1, bool force = false,
                                                          bool sendUnread = false,
                                                          std::vector<ZrLocalAddress> locals = {});

struct ZrConfigureManyOptions {
  ZrConfigureOptions each;  // for every device
  // When given and open, each outcome is appended, as `program`.
  ZrChangeLog* log = nullptr;
  std::string program = "zrcomm";
  // Before each device, and with each outcome, on the caller's thread.
  std::function<void(size_t index)> onStart;
  std::function<void(size_t index, const ZrConfigureResult& result)> onResult;
  // Asked before each device: true, and no further device is started;
  // those left are kFailed, "not sent: stopped", and not logged.
  std::function<bool()> stop;
};

// Configures each device of the plan in turn, on `endpoint`; the devices'
// answers all come to its one port, so one device's confirmation is over
// before the next setting leaves (each as fast as its device answers).
// Returns one result per change, in the plan's order. Checks nothing of the
// plan as a whole: call ZrCheckPlan first.
ZRCOMM_API std::vector<ZrConfigureResult> ZrConfigureMany(
    ZrEndpoint& endpoint, const std::vector<ZrPlannedChange>& plan,
    const ZrConfigureManyOptions& options = {});

#endif  // ZRCOMM_CONFIGURE_MANY_H
