// Many devices at once: the library's address conflicts of a list of
// devices, and its check of a plan of changes as a whole.
#include <arpa/inet.h>
#include <pybind11/stl.h>
#include <zrcomm/configure_many.h>
#include <zrcomm/conflicts.h>

#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "common.h"

namespace zrpy {

namespace {

std::string IdentityText(const std::vector<unsigned char>& identity) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : identity) {
    if (!text.empty()) text += ':';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

py::dict ConflictDict(const ZrConflicts& conflicts) {
  py::dict found;
  found["address"] = AddressText(conflicts.address);
  py::list with;
  for (const auto& identity : conflicts.sharedWith) with.append(IdentityText(identity));
  found["shared_with"] = with;
  found["outside_subnet"] = conflicts.outsideSubnet;
  found["link"] = conflicts.link.interface.empty()
                      ? py::object(py::none())
                      : py::object(py::str(conflicts.link.interface + " " +
                                           AddressText(conflicts.link.address) + "/" +
                                           std::to_string(conflicts.link.prefix)));
  return found;
}

}  // namespace

void BindFleet(py::module_& m) {
  m.def(
      "conflicts",
      [](const std::vector<ZrDevice>& devices) {
        ZrConflictIndex index;
        for (const ZrDevice& device : devices) index.Add(device);
        py::list all;
        for (const ZrDevice& device : devices) all.append(ConflictDict(index.Of(device)));
        return all;
      },
      py::arg("devices"), R"doc(
The address conflicts of each device among `devices` (a list of
zrcomm.Device, as discover() returns it), in the same order, by the rule
that zrcomm discover, watch and the web page mark: a dict with "address"
(the device's configured address, or the one it answered from),
"shared_with" (the identities of the other devices that have it),
"outside_subnet" (True when it is in no subnet of the host's interfaces the
device answered on) and "link" (the host's interface and address judged by).
)doc");

  m.def(
      "_check_plan",
      [](const std::vector<std::pair<ZrDevice, std::optional<std::string>>>& plan,
         const std::vector<ZrDevice>& seen) {
        std::vector<ZrPlannedChange> changes;
        for (const auto& [device, address] : plan) {
          ZrPlannedChange change;
          change.device = device;
          if (address) {
            in_addr given{};
            if (ZrStatus parsed = ZrParseAddress(*address, &given); !parsed) {
              RaiseStatus(parsed, "address");
            }
            std::memcpy(change.changes.field07, &given, sizeof given);
            change.changedFields.push_back(7);
          }
          changes.push_back(std::move(change));
        }
        std::vector<std::pair<size_t, std::string>> findings;
        for (const ZrPlanFinding& finding :
             ZrCheckPlan(changes, std::deque<ZrDevice>(seen.begin(), seen.end()))) {
          findings.emplace_back(finding.index, finding.reason);
        }
        return findings;
      },
      py::arg("plan"), py::arg("seen"),
      "The core of zrcomm.configure_many()'s check of the plan as a whole.");
}

}  // namespace zrpy
