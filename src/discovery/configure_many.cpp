// A plan's own check, and its devices configured in turn.
#include "zrcomm/configure_many.h"

#include <arpa/inet.h>

#include <cstring>
#include <map>
#include <string>

#include "zrcomm/conflicts.h"
#include "zrcomm/identity.h"
#include "zrcomm/roles.h"
#include "zrcomm/setting_check.h"

namespace {

constexpr unsigned kAddressField = kZrAddressFieldId;

std::string Identity(const std::vector<unsigned char>& bytes) {
  return ZrIdentityText(bytes);
}

bool Changes(const ZrPlannedChange& change, unsigned field) {
  for (unsigned id : change.changedFields) {
    if (id == field) return true;
  }
  return false;
}

// Copied byte by byte, so the result keeps the order in which in_addr holds an address and
// compares directly with other s_addr values. It means something only for a change that lists
// kAddressField, so ZrCheckPlan asks Changes before calling this.
in_addr GivenAddress(const ZrPlannedChange& change) {
  in_addr address{};
  std::memcpy(&address, change.changes.field07, sizeof address);
  return address;
}

// Plan indexes start at 0 and the texts count from 1: index 0 reads "change 1".
std::string Ordinal(size_t index) {
  return "change " + std::to_string(index + 1);
}

}  // namespace

// Compares the changes with each other, with the devices seen and with this host. Repeated devices
// are reported first; then the addresses are judged as they will stand once the whole plan is
// applied, so two devices that swap addresses raise no finding. An empty result means that nothing
// clashed.
std::vector<ZrPlanFinding> ZrCheckPlan(const std::vector<ZrPlannedChange>& plan,
                                       const std::deque<ZrDevice>& seen,
                                       std::vector<ZrLocalAddress> locals) {
  // A host whose addresses cannot be listed is judged without them.
  if (locals.empty()) static_cast<void>(ZrListLocalAddresses(&locals));
  std::vector<ZrPlanFinding> findings;
  std::map<std::vector<unsigned char>, size_t> planned;  // identity -> first change
  for (size_t i = 0; i < plan.size(); ++i) {
    // emplace leaves an existing entry alone, so the index stays that of the first change. If
    // changes 1, 3 and 4 name one device, both 3 and 4 are reported against change 1.
    const auto [at, fresh] = planned.emplace(plan[i].device.identity, i);
    if (!fresh) {
      findings.push_back({i, 0,
                          "the device " + Identity(plan[i].device.identity) +
                              " is also the device of " + Ordinal(at->second)});
    }
  }
  // Every address as the plan leaves it: given, or kept by a device of the
  // plan, or had by a device outside it.
  std::map<uint32_t, std::vector<std::string>> keptBy;  // address -> who keeps it
  for (const ZrDevice& device : seen) {
    // Devices of the plan wait for the next loop. Counted here with their present address, they
    // would clash with a plan that moves them or gives them the same address again.
    if (planned.count(device.identity) != 0) continue;
    const in_addr address = ZrDeviceAddress(device, kAddressField);
    // Zero stands for no known address; keeping it would make unrelated devices look like holders
    // of one address.
    if (address.s_addr != 0)
      keptBy[address.s_addr].push_back("the device " + Identity(device.identity));
  }
  for (size_t i = 0; i < plan.size(); ++i) {
    // A device that is given an address frees its old one, so that one is not entered as kept.
    if (Changes(plan[i], kAddressField)) continue;
    const in_addr address = ZrDeviceAddress(plan[i].device, kAddressField);
    if (address.s_addr != 0) {
      keptBy[address.s_addr].push_back("the device " + Identity(plan[i].device.identity) + " of " +
                                       Ordinal(i) + ", which keeps it");
    }
  }
  std::map<uint32_t, size_t> given;  // address -> first change that gives it
  for (size_t i = 0; i < plan.size(); ++i) {
    if (!Changes(plan[i], kAddressField)) continue;
    const in_addr address = GivenAddress(plan[i]);
    const std::string text = ZrAddressText(address);
    const auto [first, fresh] = given.emplace(address.s_addr, i);
    if (!fresh) {
      findings.push_back({i, kAddressField,
                          "the address " + text + " is also given by " + Ordinal(first->second)});
    }
    const auto kept = keptBy.find(address.s_addr);
    if (kept != keptBy.end()) {
      // One finding per change, however many keep the address. The front is a device outside the
      // plan if there is one, since those were entered first.
      findings.push_back({i, kAddressField,
                          "the address " + text + " is already that of " + kept->second.front()});
    }
    for (const ZrLocalAddress& local : locals) {
      if (local.address.s_addr == address.s_addr) {
        findings.push_back({i, kAddressField,
                            "the address " + text + " is this host's, on " + local.interfaceName});
        // One interface is enough to name, even if several carry the address.
        break;
      }
    }
  }
  return findings;
}

// Checks each change on its own, where ZrCheckPlan compares them. The findings for one change stay
// together, in plan order: first those of ZrCheckSetting, then the members that devices do not
// report.
std::vector<ZrPlanFinding> ZrCheckPlanSettings(const std::vector<ZrPlannedChange>& plan,
                                               int32_t type, bool force, bool sendUnread,
                                               std::vector<ZrLocalAddress> locals) {
  // A host whose addresses cannot be listed is judged without them.
  if (locals.empty()) static_cast<void>(ZrListLocalAddresses(&locals));
  std::vector<ZrPlanFinding> findings;
  for (size_t i = 0; i < plan.size(); ++i) {
    const ZrPlannedChange& change = plan[i];
    // The changed members are laid over a copy of the device's record, so the check sees the whole
    // setting and the plan's device stays as it was.
    ZrCommRequest setting = change.device.Record();
    for (unsigned id : change.changedFields) {
      const ZrFieldInfo* row = ZrFindField(id);
      // Ids that are unknown, not request-level or without a size are not copied; the setting then
      // keeps the record's value.
      if (row != nullptr && row->scope == ZrFieldScope::kRequest && row->memberSize > 0) {
        std::memcpy(row->In(setting), row->In(change.changes), row->memberSize);
      }
    }
    ZrSettingContext context;
    context.device = &change.device;
    context.locals = &locals;
    context.addressesInUse = false;
    for (const ZrSettingFinding& finding : ZrCheckSetting(setting, change.changedFields, context)) {
      const bool warning = finding.level == ZrFindingLevel::kWarning;
      // force drops warnings only; refusals are still listed.
      if (warning && force) continue;
      findings.push_back({i, finding.fieldId, finding.reason,
                          warning ? ZrPlanFinding::kWarning : ZrPlanFinding::kRefused});
    }
    // This leaves the round for this change, so a check added below would also be skipped under
    // sendUnread.
    if (sendUnread) continue;
    for (const ZrFieldInfo* row : ZrUnreadSettingMembers(type, change.changedFields)) {
      findings.push_back(
          {i, row->id,
           std::string(row->member) + " is not reported by devices, and would be sent as recorded",
           ZrPlanFinding::kUnread});
    }
  }
  return findings;
}

// Works strictly in plan order and returns one result per change, at the same index. A failed
// device does not stop the ones after it. ZrCheckPlan and ZrCheckPlanSettings are not called here.
std::vector<ZrConfigureResult> ZrConfigureMany(ZrEndpoint& endpoint,
                                               const std::vector<ZrPlannedChange>& plan,
                                               const ZrConfigureManyOptions& options) {
  std::vector<ZrConfigureResult> results(plan.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    // Asked before each change. If it first says stop before the third of five, results 0 and 1
    // stand and 2 to 4 are marked as not sent, with no onStart, log entry or onResult for them.
    if (options.stop && options.stop()) {
      for (size_t j = i; j < plan.size(); ++j) {
        results[j].outcome = ZrConfigureOutcome::kFailed;
        results[j].status = ZrStatus::Error(ZrErrc::kClosed, "not sent: stopped");
      }
      break;
    }
    if (options.onStart) options.onStart(i);
    const ZrPlannedChange& change = plan[i];
    results[i] =
        ZrConfigure(endpoint, change.device, change.changes, change.changedFields, options.each);
    if (options.log != nullptr) {
      // A failure to record is not the device's: it shows in the result's
      // reason, and the configuration goes on.
      const ZrStatus logged = options.log->Append(ZrChangeEntryOf(
          change.device, change.changes, change.changedFields, results[i], options.program));
      // Only the reason text grows, so the outcome still tells how the device fared.
      if (!logged)
        results[i].status.reason += (results[i].status.reason.empty() ? "" : "; ") +
                                    std::string("not recorded: ") + logged.reason;
    }
    // Called after the logging, so that the callback also sees a "not recorded" note.
    if (options.onResult) options.onResult(i, results[i]);
  }
  return results;
}
