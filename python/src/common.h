// What the parts of the extension share: their binding functions, the
// exceptions and the conversions between records and Python objects.
#ifndef ZRCOMM_PYTHON_COMMON_H
#define ZRCOMM_PYTHON_COMMON_H

#include <netinet/in.h>
#include <pybind11/pybind11.h>
#include <zrcomm/records.h>
#include <zrcomm/run.h>
#include <zrcomm/status.h>

#include <map>
#include <string>

// Channel maps are bound as mappings of their own, so that
// record.channels[0].field24 = "..." changes the record in place.
using ZrChannelMap = std::map<int32_t, ZrChConf>;
PYBIND11_MAKE_OPAQUE(ZrChannelMap)

namespace zrpy {

namespace py = pybind11;

// How long a blocking call keeps the GIL released before it looks for a
// signal: a Ctrl-C is seen within this time.
constexpr int kSignalSliceMs = 50;

// The hooks of a run call made with the GIL released: each wait lasts a
// slice at most, and a signal (Ctrl-C) seen before or after a wait stops
// the run; *interrupted is then true and the signal's exception is set.
inline ZrRunHooks SignalHooks(bool* interrupted) {
  ZrRunHooks hooks;
  hooks.tickMs = kSignalSliceMs;
  hooks.tick = [] { return false; };  // its due time bounds each wait
  hooks.stop = [interrupted] {
    py::gil_scoped_acquire gil;
    *interrupted = PyErr_CheckSignals() != 0;
    return *interrupted;
  };
  return hooks;
}

void BindErrors(py::module_& m);
void BindRecords(py::module_& m);
void BindCodec(py::module_& m);
void BindNetwork(py::module_& m);
void BindResponder(py::module_& m);
void BindFleet(py::module_& m);

// Raises the exception for a failed status: RefusedError for a refusal,
// ValueError for a bad argument (prefixed with `argument`, when given),
// zrcomm.Error otherwise.
[[noreturn]] void RaiseStatus(const ZrStatus& status, const std::string& argument = "");

// One more than the highest key of both channel maps, or 0 when both are
// empty: the channel count that sends every channel of the record. Raises
// ValueError for the key 2147483647, which no count reaches.
int32_t ChannelCountFor(const ZrCommRequest& record);

// A dotted-quad text, or ValueError naming `argument`.
in_addr AddressArgument(py::handle value, const std::string& argument);
std::string AddressText(in_addr address);

}  // namespace zrpy

#endif  // ZRCOMM_PYTHON_COMMON_H
