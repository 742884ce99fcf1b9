// The extension zrcomm._zrcomm; the package zrcomm re-exports it with the
// Python-side forms of discovery (iterator and asyncio) and the test helpers.
#include <zrcomm/layouts.h>

#include "common.h"

namespace zrpy {

namespace {

// Both types are null until BindErrors has run, and RaiseStatus relies on them. The references
// made there are kept for the life of the process.
PyObject* errorType = nullptr;
PyObject* refusedType = nullptr;

}  // namespace

void BindErrors(py::module_& m) {
  errorType = PyErr_NewExceptionWithDoc(
      "zrcomm.Error",
      "A failed operation of the library. Attributes: code (the kind of failure, as text: "
      "\"port in use\", \"system call failed\", ...), detail (an errno, or a codec result code) "
      "and reason (one line on what was wrong).",
      PyExc_Exception, nullptr);
  if (errorType == nullptr) throw py::error_already_set();
  // Error comes first, so a RefusedError is caught by handlers for zrcomm.Error and for ValueError
  // alike. The tuple needs the finished Error type, which fixes the order of the two creations.
  py::tuple bases = py::make_tuple(py::handle(errorType), py::handle(PyExc_ValueError));
  refusedType = PyErr_NewExceptionWithDoc(
      "zrcomm.RefusedError",
      "The codec refused a record or a datagram; also a ValueError. Attributes: result (the "
      "codec's result code), result_name (\"kErrChecksum\", ...), reason (its meaning and the "
      "library's own log lines), code and detail as for zrcomm.Error.",
      bases.ptr(), nullptr);
  if (refusedType == nullptr) throw py::error_already_set();
  m.add_object("Error", py::handle(errorType));
  m.add_object("RefusedError", py::handle(refusedType));
}

// Does not return: every path throws. Call it with the GIL held and only with a failed status.
void RaiseStatus(const ZrStatus& status, const std::string& argument) {
  const std::string prefix = argument.empty() ? "" : argument + ": ";
  switch (status.code) {
    // These failures lie in what the caller passed, so they raise a plain ValueError without the
    // code, detail and reason attributes.
    case ZrErrc::kInvalidArgument:
    case ZrErrc::kNoSuchInterface:
    case ZrErrc::kInterfaceDown:
      throw py::value_error(prefix + status.reason);
    default:
      break;
  }
  PyObject* type = status.code == ZrErrc::kRefused ? refusedType : errorType;
  // Calls the Python class to make an instance, since the attributes below are set on the instance
  // and not on the type.
  py::object error = py::reinterpret_borrow<py::object>(type)(prefix + status.reason);
  error.attr("code") = ZrErrcText(status.code);
  error.attr("detail") = status.detail;
  error.attr("reason") = status.reason;
  if (status.code == ZrErrc::kRefused) {
    error.attr("result") = status.detail;
    error.attr("result_name") = ZrResultName(status.detail);
  }
  // Makes the instance Python's pending exception, which error_already_set then picks up and
  // carries through the C++ frames.
  PyErr_SetObject(type, error.ptr());
  throw py::error_already_set();
}

}  // namespace zrpy

PYBIND11_MODULE(_zrcomm, m) {
  m.doc() = "The bindings of libzrcomm and its discovery layer; import zrcomm instead.";
  // Has to come before anything that can reach RaiseStatus, which needs both exception types.
  zrpy::BindErrors(m);
  zrpy::BindRecords(m);
  zrpy::BindCodec(m);
  zrpy::BindNetwork(m);
  zrpy::BindResponder(m);
  zrpy::BindFleet(m);
}
