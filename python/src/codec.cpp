// encode and decode: the library's codec with its reasons, a refusal
// raised as RefusedError.
#include <zrcomm/datagram.h>

#include <memory>
#include <vector>

#include "common.h"

namespace zrpy {

namespace {

const ZrCommRequest& RecordArgument(py::handle record) {
  if (!py::isinstance<ZrCommRequest>(record)) {
    throw py::type_error("record: needs a zrcomm.Record, not " +
                         std::string(Py_TYPE(record.ptr())->tp_name));
  }
  return record.cast<const ZrCommRequest&>();
}

}  // namespace

void BindCodec(py::module_& m) {
  m.def(
      "encode",
      [](py::handle record) {
        std::vector<unsigned char> datagram;
        if (ZrStatus composed = ZrComposeDatagram(RecordArgument(record), &datagram); !composed) {
          RaiseStatus(composed);
        }
        return py::bytes(reinterpret_cast<const char*>(datagram.data()), datagram.size());
      },
      py::arg("record"), R"doc(
The datagram of a record, composed by the library as its type's layout
says. Raises RefusedError (with result, result_name and reason) when the
codec refuses the record, for instance a type without a layout.
)doc");

  m.def(
      "decode",
      [](py::handle data) {
        if (PyUnicode_Check(data.ptr()) || !PyObject_CheckBuffer(data.ptr())) {
          throw py::type_error("data: needs bytes, not " +
                               std::string(Py_TYPE(data.ptr())->tp_name));
        }
        Py_buffer view;
        if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
        // One parser for every call, as a receive socket keeps its own; the
        // GIL is held throughout, so no two calls share it at once.
        static ZrDecoder* decoder = new ZrDecoder;
        auto record = std::make_unique<ZrCommRequest>();
        const ZrStatus decoded = decoder->Decode(static_cast<const unsigned char*>(view.buf),
                                                 static_cast<size_t>(view.len), record.get());
        PyBuffer_Release(&view);
        if (!decoded) RaiseStatus(decoded);
        // The datagram carried keys 0 to the highest: encoding the record
        // again sends them all.
        record->channelCount = ChannelCountFor(*record);
        return py::cast(record.release(), py::return_value_policy::take_ownership);
      },
      py::arg("data"), R"doc(
The record of a datagram (bytes, bytearray or memoryview). Raises
RefusedError, carrying the parser's result code and the reason, when the
library refuses the datagram: a wrong magic, a bad checksum, a field that
breaks its length rule, a required field missing, ...
)doc");
}

}  // namespace zrpy
