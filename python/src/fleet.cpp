// Many devices at once: the library's address conflicts of a list of
// devices, its checks of a plan of changes, and the change log's writer.
#include <arpa/inet.h>
#include <pybind11/stl.h>
#include <zrcomm/change_log.h>
#include <zrcomm/configure_many.h>
#include <zrcomm/conflicts.h>
#include <zrcomm/identity.h>

#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common.h"

namespace zrpy {

namespace {

std::string IdentityText(const std::vector<unsigned char>& identity) {
  return ZrIdentityText(identity);
}

// Builds the Python dict for one device's conflicts. The link is flattened to a single text of
// interface name, a space, address, a slash and the prefix length, so Python code that wants the
// parts has to split it again.
py::dict ConflictDict(const ZrConflicts& conflicts) {
  py::dict found;
  found["address"] = AddressText(conflicts.address);
  py::list with;
  for (const auto& identity : conflicts.sharedWith) with.append(IdentityText(identity));
  found["shared_with"] = with;
  found["outside_subnet"] = conflicts.outsideSubnet;
  // An empty interface name means that there is no link to report, which Python sees as None. Both
  // arms are wrapped as py::object because the conditional operator needs one common type.
  found["link"] = conflicts.link.interfaceName.empty()
                      ? py::object(py::none())
                      : py::object(py::str(conflicts.link.interfaceName + " " +
                                           AddressText(conflicts.link.address) + "/" +
                                           std::to_string(conflicts.link.prefix)));
  return found;
}

}  // namespace

void BindFleet(py::module_& m) {
  m.def(
      "conflicts",
      [](const std::vector<ZrDevice>& devices) {
        // The index has to hold every device before the first question is put to it. With a single
        // loop, of two devices on one address the first would be asked about before the second was
        // added, and would show no conflict.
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

  py::class_<ZrPlannedChange>(m, "_PlannedChange", "One change of a plan; internal.");
  py::class_<ZrChangeLog>(m, "_ChangeLog", "The change log's writer; internal.")
      .def(py::init([](const std::string& path) {
             // Held by a unique_ptr so that the log is freed when one of the raises below leaves
             // the factory; on success pybind11 takes over the ownership.
             auto log = std::make_unique<ZrChangeLog>();
             // An empty path from Python asks for the default file. The default can itself come
             // out empty, so the test that follows looks at the chosen path and not at the
             // argument.
             const std::string chosen = path.empty() ? ZrDefaultChangeLogPath() : path;
             if (chosen.empty()) {
               throw py::value_error("log: neither XDG_STATE_HOME nor HOME is set; name the file");
             }
             // RaiseStatus throws, so Python never gets a log object whose file did not open.
             if (ZrStatus opened = log->Open(chosen); !opened) RaiseStatus(opened, "log");
             return log;
           }),
           py::arg("path"))
      .def_property_readonly("path", &ZrChangeLog::Path);
  m.def(
      "_check_planned",
      [](const std::vector<ZrPlannedChange>& plan, const std::vector<ZrDevice>& seen, int type,
         bool force, bool sendUnread) {
        // Collects two checks into one list of (index, reason) pairs, which pybind11 hands over as
        // tuples. The findings of the plan against the seen devices come first and those of the
        // settings after them, so the list as a whole is not sorted by index, and one index can
        // occur more than once.
        std::vector<std::pair<size_t, std::string>> findings;
        // The seen devices arrive from Python as a vector and are copied into a deque, the
        // container that this check is given.
        for (const ZrPlanFinding& finding :
             ZrCheckPlan(plan, std::deque<ZrDevice>(seen.begin(), seen.end()))) {
          findings.emplace_back(finding.index, finding.reason);
        }
        for (const ZrPlanFinding& finding : ZrCheckPlanSettings(plan, type, force, sendUnread)) {
          findings.emplace_back(finding.index, finding.reason);
        }
        return findings;
      },
      py::arg("plan"), py::arg("seen"), py::arg("request_type"), py::arg("force"),
      py::arg("send_unread"), "The core of zrcomm.configure_many()'s checks.");
}

}  // namespace zrpy
