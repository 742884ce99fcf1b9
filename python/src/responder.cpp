// Responder: the library's device side with a Python handler, for fake
// devices in tests. The handler runs on the thread that runs the responder,
// with the GIL held; the waits between requests release it.
//
// Any thread may stop the responder or read its counters while another runs
// it in the library's run call: one lock covers the responder's pointer and
// the counts of the ports closed, taken only with the GIL released and never
// held by the running thread while it waits for the GIL (for the handler or
// to look for a signal), so that the two never wait for each other. It is
// recursive because a handler may stop the responder that called it.
// Another lock is held by the thread that runs the responder, so that
// closing it waits for the run it cancelled.
#include <pybind11/stl.h>
#include <zrcomm/responder.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common.h"

namespace zrpy {

namespace {

// What a handler learns of one datagram that reached the device port.
struct Request {
  bool accepted = false;
  ZrCommRequest record;
  std::string source;
  int sourcePort = 0;
  std::string destination;
  std::string interface;
  int32_t result = 0;
  std::string reason;
  py::bytes data;
};

class ResponderRun {
 public:
  ResponderRun(py::object handler, py::handle addresses, int port, int replyPort, int spreadMs,
               uint64_t seed)
      : handler_(std::move(handler)) {
    if (!PyCallable_Check(handler_.ptr())) {
      throw py::type_error("handler: needs a callable that takes a zrcomm.Request");
    }
    if (!addresses.is_none()) {
      if (PyUnicode_Check(addresses.ptr()) ||
          (!PyList_Check(addresses.ptr()) && !PyTuple_Check(addresses.ptr()))) {
        throw py::type_error("addresses: needs a list of dotted-quad str");
      }
      for (py::handle address : addresses) {
        options_.addresses.push_back(AddressArgument(address, "addresses"));
      }
    }
    options_.port = port;
    options_.replyPort = replyPort;
    options_.spreadMs = spreadMs;
    options_.seed = seed;
  }

  void Open() {
    ZrStatus opened;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::recursive_mutex> hold(lock_);
      if (responder_ != nullptr) return;
      auto responder = std::make_unique<ZrResponder>(
          [this](const ZrArrival& arrival, ZrResponder::Replies& replies) {
            Handle(arrival, replies);
          },
          options_);
      opened = responder->Open();
      if (opened) responder_ = std::move(responder);
    }
    if (!opened) RaiseStatus(opened, "addresses");
  }

  void Run(int durationMs) {
    Open();
    stop_ = false;
    bool interrupted = false;
    ZrStatus ran;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> running(run_);
      ZrResponder* responder = nullptr;
      {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        responder = responder_.get();
      }
      if (responder == nullptr) return;  // closed from another thread
      ZrRunHooks hooks = SignalHooks(&interrupted);
      std::function<bool()> signalled = std::move(hooks.stop);
      // Stop, from another thread or from the handler (its exception).
      hooks.stop = [this, signalled] { return stop_.load() || signalled(); };
      ran = responder->Run(durationMs, hooks);
    }
    if (handlerError_) {
      py::object error = std::move(handlerError_);
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
      throw py::error_already_set();
    }
    if (interrupted) throw py::error_already_set();
    if (!ran) RaiseStatus(ran);
  }

  // From any thread, the handler included.
  void Stop() {
    stop_ = true;
    py::gil_scoped_release release;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (responder_ != nullptr) responder_->Cancel();
  }

  // Closes the ports; run() opens them again. A run on another thread
  // ends first.
  void Close() {
    py::gil_scoped_release release;
    {
      std::lock_guard<std::recursive_mutex> hold(lock_);
      if (responder_ == nullptr) return;
      responder_->Cancel();
    }
    std::lock_guard<std::mutex> running(run_);
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (responder_ == nullptr) return;
    counters_ = {counters_[0] + responder_->RequestsSeen(),
                 counters_[1] + responder_->RepliesSent(),
                 counters_[2] + responder_->RepliesFailed()};
    responder_.reset();
  }

  int64_t RequestsSeen() const { return Counter(0, &ZrResponder::RequestsSeen); }
  int64_t RepliesSent() const { return Counter(1, &ZrResponder::RepliesSent); }
  int64_t RepliesFailed() const { return Counter(2, &ZrResponder::RepliesFailed); }

 private:
  int64_t Counter(size_t index, int64_t (ZrResponder::*now)() const) const {
    py::gil_scoped_release release;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return counters_[index] + (responder_ != nullptr ? (responder_.get()->*now)() : 0);
  }

  void Handle(const ZrArrival& arrival, ZrResponder::Replies& replies) {
    py::gil_scoped_acquire gil;
    if (handlerError_) return;
    try {
      Request request;
      request.accepted = arrival.outcome == ZrOutcome::kAccepted;
      if (request.accepted) request.record = arrival.record;
      request.source = AddressText(arrival.from.sin_addr);
      request.sourcePort = ntohs(arrival.from.sin_port);
      request.destination = AddressText(arrival.to);
      request.interface = arrival.interfaceName;
      request.result = arrival.result;
      request.reason = arrival.reason;
      request.data = py::bytes(reinterpret_cast<const char*>(arrival.data), arrival.size);
      py::object answered = handler_(std::move(request));
      if (answered.is_none()) return;
      for (py::handle pair : answered) {
        py::tuple reply = py::reinterpret_borrow<py::object>(pair);
        if (reply.size() != 2) {
          throw py::type_error("handler: each reply is a pair (from_address, Record or bytes)");
        }
        const in_addr from = AddressArgument(reply[0], "handler reply address");
        if (py::isinstance<ZrCommRequest>(reply[1])) {
          if (ZrStatus added = replies.Add(from, reply[1].cast<const ZrCommRequest&>()); !added) {
            RaiseStatus(added, "handler reply");
          }
        } else {
          const std::string bytes = reply[1].cast<py::bytes>();
          replies.AddDatagram(from, reinterpret_cast<const unsigned char*>(bytes.data()),
                              bytes.size());
        }
      }
    } catch (py::error_already_set& error) {
      Keep(error);
    } catch (const py::cast_error&) {
      PyErr_SetString(PyExc_TypeError,
                      "handler: each reply is a pair (from_address, Record or bytes)");
      py::error_already_set pending;
      Keep(pending);
    } catch (const py::builtin_exception& error) {
      error.set_error();
      py::error_already_set pending;
      Keep(pending);
    }
  }

  // The handler's exception, raised from run() once the step is over.
  void Keep(py::error_already_set& error) {
    error.restore();
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr) PyException_SetTraceback(value, traceback);
    handlerError_ = py::reinterpret_steal<py::object>(value);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    stop_ = true;
  }

  py::object handler_;
  ZrResponderOptions options_;
  mutable std::recursive_mutex lock_;
  std::mutex run_;  // held while a thread runs the responder
  std::unique_ptr<ZrResponder> responder_;
  std::atomic<bool> stop_{false};
  py::object handlerError_;
  std::array<int64_t, 3> counters_{};  // of the ports closed before
};

}  // namespace

void BindResponder(py::module_& m) {
  py::class_<Request>(m, "Request", R"doc(
One datagram that reached a Responder: accepted (whether the codec took it),
record (its Record; an empty one when refused), source and source_port
(the requester), destination (the address it was sent to: the device's, or
a broadcast), interface (where it came in), result and reason (the codec's
verdict), data (its bytes).
)doc")
      .def_readonly("accepted", &Request::accepted)
      .def_readonly("record", &Request::record)
      .def_readonly("source", &Request::source)
      .def_readonly("source_port", &Request::sourcePort)
      .def_readonly("destination", &Request::destination)
      .def_readonly("interface", &Request::interface)
      .def_readonly("result", &Request::result)
      .def_readonly("reason", &Request::reason)
      .def_readonly("data", &Request::data)
      .def("__repr__", [](const Request& r) {
        return "zrcomm.Request(accepted=" + std::string(r.accepted ? "True" : "False") +
               ", type=" + std::to_string(r.record.type) + ", source='" + r.source + ":" +
               std::to_string(r.sourcePort) + "', destination='" + r.destination + "')";
      });

  py::class_<ResponderRun>(m, "_Responder", "The core of zrcomm.Responder; use that instead.")
      .def(py::init<py::object, py::handle, int, int, int, uint64_t>(), py::arg("handler"),
           py::arg("addresses"), py::arg("port"), py::arg("reply_port"), py::arg("spread_ms"),
           py::arg("seed"))
      .def("open", &ResponderRun::Open)
      .def("run", &ResponderRun::Run, py::arg("duration_ms"))
      .def("stop", &ResponderRun::Stop)
      .def("close", &ResponderRun::Close)
      .def_property_readonly("requests_seen", &ResponderRun::RequestsSeen)
      .def_property_readonly("replies_sent", &ResponderRun::RepliesSent)
      .def_property_readonly("replies_failed", &ResponderRun::RepliesFailed);
}

}  // namespace zrpy
