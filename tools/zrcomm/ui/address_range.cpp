/*
 * Turns chosen device identities and a first address into a plan of settings, checks it and builds
 * the preview, without sending anything. Unusable input throws, whereas findings of the checks are
 * collected per device and set range.refused, so the page still gets a full preview. The plan, the
 * findings and the preview's devices share one order, that of the ids in the request.
 */
#include "ui/address_range.h"

#include <arpa/inet.h>
#include <zrcomm/change_log.h>
#include <zrcomm/interfaces.h>
#include <zrcomm/roles.h>
#include <zrcomm/setting_check.h>

#include <cstring>

#include "base/errors.h"
#include "ui/setting_form.h"

namespace zrtool {

namespace {

constexpr size_t kMostDevices = 4096;

// An absent or null key reads as empty text, which lets the caller treat netmask and gateway as
// optional. Any other value that is not text throws.
std::string Text(const Json& request, const char* key) {
  if (!request.contains(key) || request[key].is_null()) return "";
  if (!request[key].is_string()) throw ToolError(std::string(key) + " must be given as text");
  return request[key].get<std::string>();
}

}  // namespace

AddressRange PlanAddressRange(const Profile& profile, const DeviceBook& book, const Json& request) {
  // The tests run left to right, so ids is not read before it is known to exist.
  if (!request.is_object() || !request.contains("ids") || !request["ids"].is_array() ||
      request["ids"].empty()) {
    throw ToolError("choose at least one device");
  }
  if (request["ids"].size() > kMostDevices) {
    throw ToolError("at most " + std::to_string(kMostDevices) + " devices at once");
  }
  const std::string start = Text(request, "start");
  in_addr first{};
  if (!ZrParseAddress(start, &first))
    throw ToolError("the first address must be a dotted quad such as 198.18.1.5");
  const uint64_t count = request["ids"].size();
  if (ntohl(first.s_addr) + count - 1 > 0xffffffffu) {
    throw ToolError("the range from " + start + " for " + std::to_string(count) +
                    " devices goes past 255.255.255.255");
  }
  const std::string netmask = Text(request, "netmask");
  const std::string gateway = Text(request, "gateway");
  const ZrFieldInfo* address = ZrFindField(kZrAddressFieldId);

  AddressRange range;
  uint32_t next = ntohl(first.s_addr);
  for (const Json& id : request["ids"]) {
    ZrDevice device;
    if (!id.is_string() || !book.Find(id.get<std::string>(), &device)) {
      throw ToolError("no device with the identity " +
                      (id.is_string() ? id.get<std::string>() : id.dump()) + " was found");
    }
    in_addr given{};
    given.s_addr = htonl(next++);
    Json values{{address->member, ZrAddressText(given)}};
    // An empty netmask or gateway is left out of the form values instead of being passed on as an
    // empty text.
    if (!netmask.empty()) values[ZrFindField(kZrNetmaskFieldId)->member] = netmask;
    if (!gateway.empty()) values[ZrFindField(kZrGatewayFieldId)->member] = gateway;
    SettingRequest setting = SettingFromForm(profile, device, values);
    range.plan.push_back(ZrPlannedChange{device, setting.changes, setting.changed});
  }
  // One list per planned device; finding.index below and i in the later loops both count in plan
  // order.
  std::vector<std::vector<std::string>> findings(range.plan.size());
  for (const ZrPlanFinding& finding : ZrCheckPlan(range.plan, book.Devices())) {
    findings[finding.index].push_back(finding.reason);
    range.refused = true;
  }
  // Each device's setting by the library's check, as send and apply make
  // it (addresses in use are the plan check's); the page does not force.
  std::vector<ZrLocalAddress> locals;
  if (const ZrStatus listed = ZrListLocalAddresses(&locals); !listed)
    throw ToolError(listed.reason);
  for (size_t i = 0; i < range.plan.size(); ++i) {
    const ZrPlannedChange& change = range.plan[i];
    // Starts from the device's present record and lays only the changed fields over it, so the
    // check sees a complete setting with the other members as they are now.
    ZrCommRequest setting = change.device.Record();
    for (unsigned id : change.changedFields) {
      const ZrFieldInfo* row = ZrFindField(id);
      std::memcpy(row->In(setting), row->In(change.changes), row->memberSize);
    }
    ZrSettingContext context;
    context.device = &change.device;
    // The context holds pointers, so locals and the plan entry must outlive the check. The
    // addresses are listed once, before the loop, and serve for every device.
    context.locals = &locals;
    context.addressesInUse = false;
    for (const ZrSettingFinding& finding : ZrCheckSetting(setting, change.changedFields, context)) {
      findings[i].push_back(finding.reason);
      range.refused = true;
    }
  }
  Json devices = Json::array();
  for (size_t i = 0; i < range.plan.size(); ++i) {
    const ZrPlannedChange& change = range.plan[i];
    // The change entry is written as a log line and parsed back, so the preview shows the old and
    // new values just as that line words them.
    const Json entry = Json::parse(ZrChangeLine(
        ZrChangeEntryOf(change.device, change.changes, change.changedFields, {}, "ui")));
    Json changes = Json::array();
    for (const Json& member : entry["changes"]) {
      const ZrFieldInfo* row = RequestRowOf(member["member"].get<std::string>());
      changes.push_back(Json{
          {"member", member["member"]},
          {"label", row != nullptr ? profile.LabelOf(*row) : member["member"].get<std::string>()},
          {"before", member["before"]},
          {"after", member["after"]}});
    }
    devices.push_back(Json{{"id", entry["identity"]},
                           {"address", entry["address"]},
                           {"interface", entry["interface"]},
                           {"changes", changes},
                           {"findings", findings[i]}});
  }
  // Built last, when both checks have had their chance to set refused.
  range.preview = Json{{"refused", range.refused}, {"devices", devices}};
  return range;
}

}  // namespace zrtool
