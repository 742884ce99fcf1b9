// The host side: the interfaces, discovery (blocking in short slices with
// the GIL released, or stepped from an event loop) and configuration.
#include <pybind11/stl.h>
#include <zrcomm/change_log.h>
#include <zrcomm/configure.h>
#include <zrcomm/configure_many.h>
#include <zrcomm/discovery.h>
#include <zrcomm/hex.h>
#include <zrcomm/identity.h>
#include <zrcomm/interfaces.h>
#include <zrcomm/limits.h>
#include <zrcomm/member_forms.h>
#include <zrcomm/member_values.h>
#include <zrcomm/roles.h>
#include <zrcomm/setting_check.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common.h"
#include "members.h"

namespace zrpy {

namespace {

// Reads an argument that may be None, one str, or a list or tuple of str. None gives an empty
// list, which the callers take as nothing chosen. Other iterables, such as a set or a generator,
// are a TypeError.
std::vector<std::string> TextList(py::handle value, const std::string& argument) {
  std::vector<std::string> texts;
  if (value.is_none()) return texts;
  // Tested ahead of the sequences so that "eth0" stays one name and is not taken as four
  // characters.
  if (PyUnicode_Check(value.ptr())) {
    texts.push_back(value.cast<std::string>());
    return texts;
  }
  if (!PyList_Check(value.ptr()) && !PyTuple_Check(value.ptr())) {
    throw py::type_error(argument + ": needs a str or a list of str, not " +
                         std::string(Py_TYPE(value.ptr())->tp_name));
  }
  for (py::handle item : value) {
    if (!PyUnicode_Check(item.ptr())) {
      throw py::type_error(argument + ": needs str items, not " +
                           std::string(Py_TYPE(item.ptr())->tp_name));
    }
    texts.push_back(item.cast<std::string>());
  }
  return texts;
}

// One discovery and the endpoint its answers arrive at. Every blocking wait
// runs in the library's run call with the GIL released, in slices of
// kSignalSliceMs, and a signal seen between two slices (Ctrl-C) cancels the
// discovery and raises.
//
// Any thread may call any method while another steps or waits: what a
// reader gets are copies that the discovery makes under its own lock. One
// lock here covers the discovery's pointer, its endpoint and what has been
// reported; another lets one thread at a time step or run it. Both are taken
// only with the GIL released, and the running thread takes the GIL only
// while it holds neither of the first, so that no two threads wait for each
// other.
class DiscoveryRun {
 public:
  // Only reads the arguments into options; the port is opened in Start. Wrong names or addresses
  // therefore raise while nothing is held yet. It handles Python objects, so it runs with the GIL
  // held.
  DiscoveryRun(int timeoutMs, py::handle interfaces, py::handle to, int expect, int retries,
               int port, bool broadcast, bool sharePort)
      : port_(port), sharePort_(sharePort) {
    options_.timeoutMs = timeoutMs;
    options_.expect = expect;
    options_.retry.retries = retries;
    options_.broadcast = broadcast;
    const std::vector<std::string> names = TextList(interfaces, "interfaces");
    // Without names, options_.interfaces keeps its default and no selection is made.
    if (!names.empty()) {
      if (ZrStatus chosen = ZrSelectInterfaces(names, &options_.interfaces); !chosen) {
        RaiseStatus(chosen, "interfaces");
      }
    }
    for (const std::string& text : TextList(to, "to")) {
      // AddressArgument takes a Python object, so the text is wrapped as a str again. In return, a
      // bad address raises under the argument's name, "to".
      options_.unicast.push_back(AddressArgument(py::str(text), "to"));
    }
  }

  // Opens the endpoint, then makes the discovery on it and starts it. Block calls this each time,
  // so a call with a discovery already present returns without doing anything. When the port does
  // not open, discovery_ stays null and a later call tries again.
  void Start() {
    // Carries the outcome out of the block below, because raising needs the GIL, which is released
    // in there. Despite its name it can hold a success: `!failed` is the test for a failure.
    ZrStatus failed;
    const char* argument = nullptr;
    {
      // The GIL goes first and the lock is taken second; on leaving, the destructors run the other
      // way round, so the lock is free before this thread waits for the GIL again. The other order
      // could leave two threads each holding what the other wants.
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> hold(lock_);
      if (discovery_ != nullptr) return;
      ZrEndpointOptions endpoint;
      endpoint.port = port_;
      endpoint.sharePort = sharePort_;
      // 1 << 22 is 4194304 bytes, or 4 MiB.
      endpoint.receiveBufferBytes = 1 << 22;  // a burst of many answers waits here
      if (ZrStatus opened = endpoint_.Open(endpoint); !opened) {
        failed = opened;
        argument = "port";
      } else {
        discovery_ = std::make_unique<ZrDiscovery>(endpoint_, options_);
        failed = discovery_->Start();
      }
    }
    if (!failed) {
      // `argument` is set only when the port did not open, so just that message gets the prefix
      // "port: ".
      if (argument != nullptr) RaiseStatus(failed, argument);
      RaiseStatus(failed);
    }
  }

  std::vector<int> Descriptors() const {
    // Before the start there is nothing to watch, so an event loop gets an empty list rather than
    // an error.
    return Read([&] { return discovery_->Descriptors(); }, std::vector<int>{});
  }
  int TimeoutMs() const {
    // The -1 before the start is the same value that a finished discovery gives, so a caller who
    // must tell the two apart has to look at End.
    return Read([&] { return discovery_->TimeoutMs(); }, -1);
  }

  // Takes what arrived without blocking; the devices first seen since the
  // last report.
  py::list Step() {
    // Raises a ValueError before the start, which also guarantees that the pointer fetched next is
    // not null.
    Started();
    ZrDiscovery* discovery = Discovery();
    ZrStatus stepped;
    {
      py::gil_scoped_release release;
      // May wait for a run on another thread to finish. That thread can need the GIL between its
      // slices, so waiting here with the GIL held would block both. lock_ is not taken, which lets
      // readers go on during the step.
      std::lock_guard<std::mutex> stepping(run_);
      stepped = discovery->Step();
    }
    // Raised before NewDevices, so a failed step does not move the count of reported devices, and
    // what it found is still new for the next report.
    if (!stepped) RaiseStatus(stepped);
    return NewDevices();
  }

  // Blocks until a device is first seen or the discovery ends.
  py::list Wait() {
    // If devices are already known but not yet reported, the condition for pausing holds from the
    // start. An empty list means that the discovery ended without a new device.
    Block(true);
    return NewDevices();
  }

  // Blocks until the discovery ends.
  void Run() { Block(false); }

  // The lock guards only the reading of the pointer: the discovery's own
  // Cancel is safe from any thread.
  void Cancel() {
    ZrDiscovery* discovery = Discovery();
    // Before the start there is nothing to cancel, and the call has no effect.
    if (discovery != nullptr) discovery->Cancel();
  }
  bool Done() const {
    return Read([&] { return discovery_->Done(); }, false);
  }
  std::string End() const {
    return Read([&] { return std::string(ZrDiscoveryEndText(discovery_->End())); },
                std::string("not started"));
  }
  py::list Devices() const {
    // Every device from the first one on. reported_ is left alone, so this does not use up what
    // Step and Wait will report.
    return Cast(Read([&] { return discovery_->DevicesFrom(0); }, std::vector<ZrDevice>{}));
  }
  int SendsMade() const {
    return Read([&] { return discovery_->SendsMade(); }, 0);
  }
  // A run on another thread ends first.
  void Close() {
    // Cancelling first makes a running thread give up run_ soon; without it the wait below would
    // last for the rest of that run. It comes before the GIL is released because Cancel expects to
    // be called with the GIL held.
    Cancel();
    py::gil_scoped_release release;
    // run_ is taken before lock_. Holding both means that no thread is stepping, running or
    // reading while the endpoint closes. A thread that already holds lock_ does not wait for run_,
    // so the two cannot block each other.
    std::lock_guard<std::mutex> stepping(run_);
    std::lock_guard<std::mutex> hold(lock_);
    // discovery_ is kept, so the devices and the end can still be read after closing.
    endpoint_.Close();
  }

 private:
  // `read` under the lock, with the GIL released while waiting for it;
  // `unstarted` before the discovery exists. Called with the GIL held.
  template <typename Reading, typename Value>
  Value Read(Reading read, Value unstarted) const {
    // `read` runs without the GIL and must not touch Python objects. It returns plain C++ values,
    // which the callers turn into Python ones afterwards, when the GIL is back.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(lock_);
    return discovery_ != nullptr ? read() : unstarted;
  }

  // Needs the GIL, so it is applied to the result of Read and not inside it. py::cast copies each
  // device, which lets the Python objects outlive the vector.
  static py::list Cast(const std::vector<ZrDevice>& devices) {
    py::list list;
    for (const ZrDevice& device : devices) list.append(py::cast(device));
    return list;
  }

  // The pointer is used after the lock is gone. That works because discovery_ is set once in Start
  // and not reset or replaced while this object lives; a change that resets it would have to
  // rework Step, Block and Cancel.
  ZrDiscovery* Discovery() const {
    return Read([&] { return discovery_.get(); }, static_cast<ZrDiscovery*>(nullptr));
  }

  void Started() const {
    // The reading gives true whenever it runs at all, so the result says whether discovery_
    // exists.
    const bool started = Read([] { return true; }, false);
    if (!started) throw py::value_error("the discovery was not started");
  }

  // The devices first seen since the last report, copied under the lock.
  py::list NewDevices() {
    return Cast(Read(
        [&] {
          // Reading the new devices and moving the count happen under one hold of the lock, so two
          // threads that report at the same time do not get the same device twice. With 2 reported
          // and 5 known, this returns those at positions 2, 3 and 4 and sets the count to 5.
          std::vector<ZrDevice> found = discovery_->DevicesFrom(reported_);
          reported_ += found.size();
          return found;
        },
        std::vector<ZrDevice>{}));
  }

  // The common body of Wait and Run. It starts the discovery if needed, runs it with the GIL
  // released and raises only after the GIL is back. The one difference is the pause hook, which
  // lets Wait return early.
  void Block(bool untilNewDevice) {
    Start();
    ZrDiscovery* discovery = Discovery();
    // Copied before the run because the pause hook works without lock_ and so must not read
    // reported_ itself.
    const size_t reported = Read([&] { return reported_; }, size_t{0});
    bool interrupted = false;
    ZrStatus ran;
    {
      // Same order as in Step: the GIL is given up before the wait for run_, since the thread that
      // holds run_ may need the GIL to look for signals.
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> running(run_);
      // The hooks write to this local variable, so it is declared outside the block and is still
      // there after the run.
      ZrRunHooks hooks = SignalHooks(&interrupted);
      if (untilNewDevice) {
        // With 2 devices reported, the run pauses once a third is known. The discovery has not
        // ended then, and the next Wait carries on with it.
        hooks.pause = [discovery, reported] { return discovery->Devices().size() > reported; };
      }
      ran = discovery->Run(hooks);
    }
    // The signal's exception wins over what the run came to.
    if (interrupted) throw py::error_already_set();
    if (!ran) RaiseStatus(ran);
  }

  // The port and its sharing are kept from the constructor until Start opens the endpoint.
  int port_;
  bool sharePort_;
  ZrDiscoveryOptions options_;
  // Guards discovery_, endpoint_ and reported_. It is mutable so that the const readers can lock
  // it.
  mutable std::mutex lock_;
  std::mutex run_;  // held while a thread steps or runs the discovery
  // Declared before discovery_, which is built on it, so that it is destroyed after it. Keep this
  // order.
  ZrEndpoint endpoint_;
  std::unique_ptr<ZrDiscovery> discovery_;
  // How many devices Step and Wait have handed out so far, which is also the position of the next
  // new one.
  size_t reported_ = 0;
};

// Holds its own copy of the result, so the Python object stays valid after the run that made it is
// closed or gone.
struct ConfigureOutcome {
  ZrConfigureResult result;
};

std::vector<std::string> MemberNames(const std::vector<const ZrFieldInfo*>& rows) {
  std::vector<std::string> names;
  for (const ZrFieldInfo* row : rows) names.push_back(row->member);
  return names;
}

// One configuration and the endpoint its answers arrive at, stepped from an
// event loop or run in slices with the GIL released, like a discovery.
class ConfigurationRun {
 public:
  // Does all its checking before it opens the port: each change is looked up, checked and stored
  // in changes_, then the options are filled in, and only then are the endpoint and the
  // configuration made. A refused change therefore raises without taking the port.
  ConfigurationRun(const ZrDevice& device, const py::dict& changes, int requestType, int retries,
                   int answerMs, int port, bool sendUnread, bool force, py::handle others)
      : device_(device) {
    std::vector<unsigned> fields;
    for (auto item : changes) {
      const std::string name = py::str(item.first);
      // Takes a role's name as well as a member's, so two different keys can lead to the same row.
      const ZrFieldInfo* row = ZrInputMemberNamed(name);
      if (row == nullptr) throw py::value_error(name + ": no such record member or role");
      if (ZrIsSingleText(row->encoding)) {
        // Only a str goes through the setting check at this point; bytes and the {"hex": "..."}
        // form go straight to StoreMember. Of several findings, the first one is raised.
        if (PyUnicode_Check(item.second.ptr())) {
          const std::vector<ZrSettingFinding> findings =
              ZrCheckSettingText(*row, item.second.cast<std::string>());
          if (!findings.empty()) throw py::value_error(name + ": " + findings.front().reason);
        }
      }
      // row->In gives the place of this member within changes_. The reading is the default,
      // kAttribute, so backslash escapes in a str stay ordinary characters.
      StoreMember(*row, row->In(changes_), item.second, name);
      // Each field id is listed once, in the order of first use. If a role and its member are both
      // given, both values are stored in turn and the later one in the dict stands, but the id is
      // not repeated.
      if (std::find(fields.begin(), fields.end(), row->id) == fields.end()) {
        fields.push_back(row->id);
      }
    }
    // None leaves others_ empty. The pointer set below then leads to an empty list and is not
    // null.
    if (!others.is_none()) {
      for (py::handle other : others) others_.push_back(other.cast<ZrDevice>());
    }
    options_.type = requestType;
    options_.retries = retries;
    options_.answerMs = answerMs;
    options_.sendUnreadAsRecorded = sendUnread;
    options_.force = force;
    // Points at a member of this same object, so the object must stay where it was built: after a
    // copy or a move the options would still refer to the old others_.
    options_.others = &others_;
    fields_ = std::move(fields);
    ZrEndpointOptions endpointOptions;
    endpointOptions.port = port;
    // If this raises, the constructor has not finished, and the members built so far are destroyed
    // in the usual way.
    if (ZrStatus opened = endpoint_.Open(endpointOptions); !opened) RaiseStatus(opened, "port");
    // Comes last because it is given the endpoint, the changes, the fields and the options, all of
    // which must be complete by now.
    configuration_ =
        std::make_unique<ZrConfiguration>(endpoint_, device_, changes_, fields_, options_);
  }

  // Checks and sends the first attempt; what nothing was sent for raises.
  void Start() {
    ZrStatus started;
    {
      py::gil_scoped_release release;
      started = configuration_->Start();
    }
    // Called after the block so that the GIL is held again when it raises. It reads the failure
    // from the configuration's result.
    RaiseIfNothingSent();
  }
  // configuration_ exists from the constructor on, so this and the methods below need no case for
  // a run that was not started.
  std::vector<int> Descriptors() const { return configuration_->Descriptors(); }
  int TimeoutMs() const { return configuration_->TimeoutMs(); }
  void Step() {
    // The status of the step is dropped on purpose: a failure does not raise here but shows in
    // Result(), which the caller reads once Done() is true.
    py::gil_scoped_release release;
    (void)configuration_->Step();
  }
  void Cancel() { configuration_->Cancel(); }
  bool Done() const { return configuration_->Done(); }

  // Blocks until done; a signal (Ctrl-C) cancels it, so that no further
  // attempt goes out, and raises.
  void Run() {
    // Raises at once if nothing could be sent, so the wait below is entered only when there is
    // something to wait for or the result is already settled.
    Start();
    bool interrupted = false;
    {
      py::gil_scoped_release release;
      (void)configuration_->Run(SignalHooks(&interrupted));  // the result carries the status
    }
    // Only a signal raises here. An outcome such as no answer is not an exception, and the caller
    // finds it in Result().
    if (interrupted) throw py::error_already_set();
  }

  ConfigureOutcome Result() const { return ConfigureOutcome{configuration_->Result()}; }
  void Close() { endpoint_.Close(); }

  // The change as a plan holds it, for the check of many at once.
  ZrPlannedChange Planned() const { return ZrPlannedChange{device_, changes_, fields_}; }
  // Appends the outcome to the change log as `program`'s entry.
  void Record(ZrChangeLog& log, const std::string& program) const {
    // Builds the entry from the result as it stands at the time of the call, so it belongs after
    // the end of the run. A log that cannot be written raises, but does not change the result.
    const ZrStatus appended =
        log.Append(ZrChangeEntryOf(device_, changes_, fields_, configuration_->Result(), program));
    if (!appended) RaiseStatus(appended, "log");
  }

 private:
  // Separates the starts that must raise from those that only have a result. A refusal is a plain
  // ValueError, while a failure goes through RaiseStatus, whose type depends on the status code.
  // Every other outcome passes silently.
  void RaiseIfNothingSent() const {
    const ZrConfigureResult& result = configuration_->Result();
    // Not being done after the start means that the configuration is still under way, so there is
    // no final outcome to judge.
    if (!configuration_->Done()) return;
    if (result.outcome == ZrConfigureOutcome::kRefused) {
      throw py::value_error("refused: " + result.status.reason);
    }
    if (result.outcome == ZrConfigureOutcome::kFailed) RaiseStatus(result.status, "configure");
  }

  // A copy of the device, so a later change to the Python object does not reach a run in progress.
  ZrDevice device_;
  ZrCommRequest changes_;
  std::vector<unsigned> fields_;
  // options_.others points here, so it must live as long as the configuration. Being declared
  // before configuration_, it is destroyed after it.
  std::deque<ZrDevice> others_;
  ZrConfigureOptions options_;
  ZrEndpoint endpoint_;
  // Declared last and so destroyed first, while the endpoint and the other members it was built
  // from still exist.
  std::unique_ptr<ZrConfiguration> configuration_;
};

std::string ReachRepr(const ZrReach& reach) {
  return "zrcomm.Reach(address='" + AddressText(reach.address) +
         "', port=" + std::to_string(reach.port) + ", interface='" + reach.interfaceName + "')";
}

}  // namespace

// Keeps two kinds of error apart: anything but a str is a TypeError, and a str that does not parse
// raises through RaiseStatus. Both messages begin with the argument's name.
in_addr AddressArgument(py::handle value, const std::string& argument) {
  if (!PyUnicode_Check(value.ptr())) {
    throw py::type_error(argument + ": an address is a dotted-quad str, not " +
                         std::string(Py_TYPE(value.ptr())->tp_name));
  }
  in_addr address{};
  if (ZrStatus parsed = ZrParseAddress(value.cast<std::string>(), &address); !parsed) {
    RaiseStatus(parsed, argument);
  }
  return address;
}

std::string AddressText(in_addr address) {
  return ZrAddressText(address);
}

void BindNetwork(py::module_& m) {
  py::class_<ZrLocalAddress>(m, "Interface", "One IPv4 address of one of the host's interfaces.")
      .def_readonly("name", &ZrLocalAddress::interfaceName, "The interface's name (\"eth0\").")
      .def_readonly("index", &ZrLocalAddress::interfaceIndex, "The interface's index.")
      .def_property_readonly(
          "address", [](const ZrLocalAddress& a) { return AddressText(a.address); },
          "The address, dotted.")
      .def_property_readonly(
          "broadcast",
          [](const ZrLocalAddress& a) -> py::object {
            // Looks at the flag, not at the address, to decide; the lambda names py::object as its
            // return type because None and a str are different types.
            if (!a.canBroadcast) return py::none();
            return py::str(AddressText(a.broadcast));
          },
          "The subnet's broadcast address, or None when the interface cannot broadcast.")
      .def_readonly("prefix", &ZrLocalAddress::prefix, "The netmask's length.")
      .def_readonly("up", &ZrLocalAddress::up, "Whether the interface is up.")
      .def_readonly("can_broadcast", &ZrLocalAddress::canBroadcast,
                    "Whether a discovery can broadcast out of it.")
      .def("__repr__", [](const ZrLocalAddress& a) {
        return "zrcomm.Interface(name='" + a.interfaceName + "', address='" +
               AddressText(a.address) + "/" + std::to_string(a.prefix) +
               "', up=" + (a.up ? "True" : "False") +
               ", can_broadcast=" + (a.canBroadcast ? "True" : "False") + ")";
      });

  m.def(
      "interfaces",
      []() {
        std::vector<ZrLocalAddress> locals;
        // Raised without an argument name, since the function takes none and the failure lies with
        // the system.
        if (ZrStatus listed = ZrListLocalAddresses(&locals); !listed) RaiseStatus(listed);
        return locals;
      },
      "Every IPv4 address of every interface of the host, in the system's order.");

  py::class_<ZrReach>(m, "Reach", "One way a device answered: from where, and on which interface.")
      .def_property_readonly(
          "address", [](const ZrReach& r) { return AddressText(r.address); },
          "The address the answer came from.")
      .def_readonly("port", &ZrReach::port, "The port the answer came from.")
      .def_readonly("interface", &ZrReach::interfaceName, "The interface it came in on.")
      .def_readonly("interface_index", &ZrReach::interfaceIndex, "That interface's index.")
      .def("__repr__", &ReachRepr);

  py::class_<ZrDevice>(m, "Device", R"doc(
A device that answered a discovery: its identity (the identity member's
bytes, field14), its latest answer as a Record, and every distinct way it
answered (address, port and interface), the first one first.
)doc")
      .def_property_readonly(
          "identity",
          [](const ZrDevice& d) {
            return py::bytes(reinterpret_cast<const char*>(d.identity.data()), d.identity.size());
          },
          "The identity member's bytes.")
      .def_property_readonly(
          "record", [](const ZrDevice& device) { return device.Record(); }, "Its latest answer.")
      .def_readonly("reaches", &ZrDevice::reaches, "Every distinct way it answered, first first.")
      .def_readonly("answers", &ZrDevice::answers, "How many answers it gave.")
      .def_property_readonly(
          "address",
          [](const ZrDevice& d) -> std::string {
            // front() on an empty vector is undefined, so a device without a reach gives an empty
            // text instead.
            return d.reaches.empty() ? "" : AddressText(d.reaches.front().address);
          },
          "The address of its first answer.")
      .def_property_readonly(
          "interface",
          [](const ZrDevice& d) -> std::string {
            return d.reaches.empty() ? "" : d.reaches.front().interfaceName;
          },
          "The interface of its first answer.")
      .def(
          "to_dict",
          [](const ZrDevice& d) {
            py::dict object;
            // The same hex text that __repr__ puts inside bytes.fromhex(), so Python can turn it
            // back into the identity's bytes.
            object["identity"] = ZrHex(d.identity);
            py::list reaches;
            for (const ZrReach& reach : d.reaches) {
              py::dict way;
              way["address"] = AddressText(reach.address);
              way["port"] = reach.port;
              way["interface"] = reach.interfaceName;
              reaches.append(std::move(way));
            }
            object["reaches"] = std::move(reaches);
            // Goes through the Python class of the record and its own to_dict, so the content
            // equals device.record.to_dict(). It needs that class to be registered by the time of
            // the call.
            object["record"] = py::cast(d.Record()).attr("to_dict")();
            return object;
          },
          "{\"identity\": hex, \"reaches\": [{\"address\", \"port\", \"interface\"}], "
          "\"record\": record.to_dict()}")
      .def("__repr__", [](const ZrDevice& d) {
        std::string ways;
        for (const ZrReach& reach : d.reaches)
          ways += (ways.empty() ? "" : ", ") + ReachRepr(reach);
        return "zrcomm.Device(identity=bytes.fromhex('" + ZrHex(d.identity) + "'), reaches=[" +
               ways + "], answers=" + std::to_string(d.answers) + ")";
      });

  py::class_<DiscoveryRun>(m, "_Discovery", "The core of zrcomm.Discovery; use that instead.")
      .def(py::init<int, py::handle, py::handle, int, int, int, bool, bool>(),
           py::arg("timeout_ms"), py::arg("interfaces"), py::arg("to"), py::arg("expect"),
           py::arg("retries"), py::arg("port"), py::arg("broadcast"), py::arg("share_port"))
      .def("start", &DiscoveryRun::Start, "Opens the port and makes the first sends.")
      .def("descriptors", &DiscoveryRun::Descriptors, "The descriptors to watch for reading.")
      .def("timeout_ms", &DiscoveryRun::TimeoutMs,
           "Milliseconds until step() is due without a readable descriptor; -1 when done.")
      .def("step", &DiscoveryRun::Step, "Takes what arrived; the devices first seen since.")
      .def("wait", &DiscoveryRun::Wait, "Blocks until a device is first seen or the end.")
      .def("run", &DiscoveryRun::Run, "Blocks until the end.")
      .def("cancel", &DiscoveryRun::Cancel, "Ends the discovery at its next step; any thread.")
      .def("close", &DiscoveryRun::Close, "Closes the port.")
      .def_property_readonly("done", &DiscoveryRun::Done)
      .def_property_readonly("end", &DiscoveryRun::End)
      .def_property_readonly("sends_made", &DiscoveryRun::SendsMade)
      .def("devices", &DiscoveryRun::Devices);

  py::class_<ConfigureOutcome>(m, "ConfigureResult", R"doc(
What configure() came to: outcome ("confirmed", "not confirmed", "no
answer", "sent, not confirmed" or "interrupted"), confirmed, differing (the
member names the device's answer does not have as sent), unconfirmed (the
members sent that no answer can show), warnings (of the setting check, sent
as forced), sent (the request as it went out), answer (the device's last
answer, or None), answered_from, attempts, answers, setting_sent and reason
(empty when confirmed).
)doc")
      .def_property_readonly(
          "outcome",
          [](const ConfigureOutcome& c) { return ZrConfigureOutcomeText(c.result.outcome); },
          "\"confirmed\", \"not confirmed\", \"no answer\", \"sent, not confirmed\" or "
          "\"interrupted\".")
      .def_property_readonly(
          "confirmed",
          [](const ConfigureOutcome& c) {
            // Only this one outcome counts as confirmed; "sent, not confirmed" gives False even
            // though the setting went out.
            return c.result.outcome == ZrConfigureOutcome::kConfirmed;
          },
          "Whether the device answered with every changed member as sent.")
      .def_property_readonly(
          "differing",
          [](const ConfigureOutcome& c) {
            std::vector<std::string> names;
            for (const ZrFieldInfo* row : c.result.differing) names.push_back(row->member);
            return names;
          },
          "Members of the request that the device's answer does not have as sent.")
      .def_property_readonly(
          "unconfirmed",
          [](const ConfigureOutcome& c) { return MemberNames(c.result.unconfirmed); },
          "Members sent that the device's answer cannot show (it does not report them).")
      .def_property_readonly(
          "warnings",
          [](const ConfigureOutcome& c) {
            std::vector<std::string> reasons;
            // Just the reasons are passed on; whatever else a finding holds stays on the C++ side.
            for (const ZrSettingFinding& finding : c.result.findings) {
              reasons.push_back(finding.reason);
            }
            return reasons;
          },
          "What the setting check warned about and force=True sent all the same.")
      .def_property_readonly(
          "answered_from",
          [](const ConfigureOutcome& c) -> py::object {
            // Without an answer the field has nothing from the device in it, so None is returned
            // rather than a Reach that looks real.
            if (c.result.answers == 0) return py::none();
            return py::cast(c.result.answeredFrom);
          },
          "Where the device's last answer came from (a Reach), or None.")
      .def_property_readonly(
          "answers", [](const ConfigureOutcome& c) { return c.result.answers; },
          "How many answers of the device were taken.")
      .def_property_readonly(
          "setting_sent", [](const ConfigureOutcome& c) { return c.result.settingSent; },
          "Whether the setting went out (the device may have applied it).")
      .def_property_readonly(
          "sent", [](const ConfigureOutcome& c) { return c.result.sent; },
          "The request as it went out.")
      .def_property_readonly(
          "answer",
          [](const ConfigureOutcome& c) -> py::object {
            // The same rule as for answered_from: the count of answers decides, so the two are
            // None together.
            if (c.result.answers == 0) return py::none();
            return py::cast(c.result.answer);
          },
          "The device's last answer, or None when it did not answer.")
      .def_property_readonly(
          "attempts", [](const ConfigureOutcome& c) { return c.result.attempts; },
          "How many times the setting was sent.")
      .def_property_readonly(
          "reason", [](const ConfigureOutcome& c) { return c.result.status.reason; },
          "Why it was not confirmed; empty when it was.")
      .def("__bool__",
           [](const ConfigureOutcome& c) {
             // Lets a script write `if result:` and get the same answer as from `confirmed`.
             return c.result.outcome == ZrConfigureOutcome::kConfirmed;
           })
      .def("__repr__", [](const ConfigureOutcome& c) {
        std::string differing;
        for (const ZrFieldInfo* row : c.result.differing) {
          // The first name opens with a quote and each later one with a comma, a space and a
          // quote, so the names a and b give 'a', 'b'. No names leave the brackets empty.
          differing += std::string(differing.empty() ? "'" : ", '") + row->member + "'";
        }
        return std::string("zrcomm.ConfigureResult(outcome='") +
               ZrConfigureOutcomeText(c.result.outcome) + "', differing=[" + differing +
               "], attempts=" + std::to_string(c.result.attempts) + ")";
      });

  py::class_<ConfigurationRun>(m, "_Configuration",
                               "The core of zrcomm.configure(); use that instead.")
      .def(py::init<const ZrDevice&, const py::dict&, int, int, int, int, bool, bool, py::handle>(),
           py::arg("device"), py::arg("changes"), py::arg("request_type"), py::arg("retries"),
           py::arg("answer_ms"), py::arg("port"), py::arg("send_unread"), py::arg("force"),
           py::arg("others"))
      .def("start", &ConfigurationRun::Start, "Checks and sends the first attempt.")
      .def("descriptors", &ConfigurationRun::Descriptors, "The descriptors to watch for reading.")
      .def("timeout_ms", &ConfigurationRun::TimeoutMs,
           "Milliseconds until step() is due without a readable descriptor; -1 when done.")
      .def("step", &ConfigurationRun::Step, "Takes what arrived; sends the next attempt if due.")
      .def("run", &ConfigurationRun::Run, "Blocks until done.")
      .def("cancel", &ConfigurationRun::Cancel, "Stops it at its next step; any thread.")
      .def("close", &ConfigurationRun::Close, "Closes the port.")
      .def_property_readonly("done", &ConfigurationRun::Done)
      .def("result", &ConfigurationRun::Result)
      .def("planned", &ConfigurationRun::Planned, "The change, for a plan's check.")
      .def("record", &ConfigurationRun::Record, py::arg("log"), py::arg("program"),
           "Appends the outcome to the change log.");

  py::class_<ZrRoleInfo>(m, "Role", "A member with a role in the discovery layer.")
      .def_property_readonly(
          "name", [](const ZrRoleInfo& r) { return std::string(r.name); },
          "Its name (\"netmask\"), which configure() takes as a member name.")
      .def_readonly("field_id", &ZrRoleInfo::fieldId, "The field that carries it.")
      .def_property_readonly(
          "member", [](const ZrRoleInfo& r) { return std::string(ZrFindField(r.fieldId)->member); },
          "The record member that holds it.")
      .def_property_readonly(
          "meaning", [](const ZrRoleInfo& r) { return std::string(r.meaning); }, "What it is.")
      .def("__repr__", [](const ZrRoleInfo& r) {
        return std::string("zrcomm.Role(name='") + r.name +
               "', field_id=" + std::to_string(r.fieldId) + ")";
      });
  m.def(
      "roles",
      []() {
        int count = 0;
        const ZrRoleInfo* roles = ZrRoles(&count);
        // Holds pointers into the library's table. With the reference policy below, Python wraps
        // those rows without copying or owning them, so the table has to outlive the Python
        // objects.
        std::vector<const ZrRoleInfo*> all;
        for (int i = 0; i < count; ++i) all.push_back(&roles[i]);
        return all;
      },
      py::return_value_policy::reference,
      "Every role (identity, addressee, address, netmask, gateway, gateway2, name).");
  m.def(
      "identity_text",
      [](const py::bytes& identity) {
        // The copy keeps the full length of the bytes object, and the size is passed along, so
        // zero bytes inside an identity do not cut it short.
        const std::string bytes = identity;
        return ZrIdentityText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
      },
      py::arg("identity"), "Colon hex of an identity's bytes: \"02:5a:c6:12:01:05\".");
  m.def(
      "parse_identity",
      [](const std::string& text) {
        std::vector<unsigned char> bytes;
        // The vector is read only after a successful parse; a failure raises with the parser's
        // reason and no argument name in front.
        if (ZrStatus parsed = ZrParseIdentity(text, &bytes); !parsed) RaiseStatus(parsed);
        return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      },
      py::arg("text"),
      "The bytes of an identity written as six colon-separated pairs of hex digits; anything "
      "else (\"02:5a:c6:12:01:0\") is a ValueError.");
  m.attr("DEVICE_PORT") = kZrDevicePort;
  m.attr("HOST_PORT") = kZrHostPort;
  m.attr("INFORMATION_TYPE") = kZrInformationType;
  // Two types are published as a tuple, so Python code can test a type with `in` instead of
  // comparing it twice.
  m.attr("NETWORK_SETTING_TYPES") = py::make_tuple(kZrNetworkSettingType, kZrNetworkSettingAltType);
  // The ranges of the options, (least, most), as the layer checks them
  // (zrcomm/limits.h): the module refuses what the layer would refuse.
  const auto range = [](const ZrRange<int>& limits) {
    // Turns a C++ range into a plain (least, most) tuple. The bounds come from the library's own
    // constants, so a changed limit there reaches Python with a rebuild and needs no second edit.
    return py::make_tuple(limits.least, limits.most);
  };
  m.attr("PORTS") = range(kZrPorts);
  m.attr("ENDPOINT_PORTS") = range(kZrEndpointPorts);
  m.attr("DISCOVERY_TIMEOUT_MS") = range(kZrDiscoveryTimeoutMs);
  m.attr("RETRIES") = range(kZrRetries);
  m.attr("CONFIGURE_RETRIES") = range(kZrConfigureRetries);
  m.attr("CONFIGURE_ANSWER_MS") = range(kZrConfigureAnswerMs);
  m.attr("RESPONDER_REPLY_PORTS") = range(kZrResponderReplyPorts);
  m.attr("RESPONDER_SPREAD_MS") = range(kZrResponderSpreadMs);
}

}  // namespace zrpy
