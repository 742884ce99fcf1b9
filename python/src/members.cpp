/*
 * Converts between Python objects and the bytes of record members, with the encoding of the
 * catalogue row choosing the form. Writing goes through StoreMember: ValueOf sorts the object by
 * its Python type into a ZrMemberValue, then ZrStoreMemberValue judges it and writes the member.
 * Reading goes through MemberValue, which makes bytes and texts itself and leaves numbers to
 * DictValue. Texts cross in both directions with surrogateescape, so bytes that are not UTF-8
 * survive a round trip. The conversions call the Python API and need the GIL; the member lists are
 * built once, on first use.
 */
#include "members.h"

#include <zrcomm/member_forms.h>
#include <zrcomm/record_json.h>
#include <zrcomm/shown_text.h>

#include <climits>
#include <cstring>

namespace zrpy {

namespace {

// Keeps the first row of each member name, in the order of the table: rows a, b, b, c give a, b,
// c, with b pointing at its first row. The result points into `rows`, which must therefore outlive
// it.
std::vector<const ZrFieldInfo*> MembersOf(const ZrFieldInfo* rows, int count) {
  std::vector<const ZrFieldInfo*> members;
  for (int i = 0; i < count; ++i) {
    // Rows without a member are skipped before the comparison below, as strcmp must not be given a
    // null pointer.
    if (rows[i].member == nullptr) continue;
    bool seen = false;
    for (const ZrFieldInfo* kept : members)
      seen = seen || std::strcmp(kept->member, rows[i].member) == 0;
    if (!seen) members.push_back(&rows[i]);
  }
  return members;
}

std::string TypeNameOf(py::handle value) {
  return Py_TYPE(value.ptr())->tp_name;
}

// The bytes of a bytes-like object; false for anything else.
bool BytesOf(py::handle value, std::string* out) {
  // A str is turned away explicitly, so that ValueOf can go on to read it as text.
  if (PyUnicode_Check(value.ptr()) || !PyObject_CheckBuffer(value.ptr())) return false;
  Py_buffer view;
  // PyBUF_SIMPLE asks for one contiguous run of bytes. An exporter that cannot give that, such as
  // a memoryview with a stride, sets a Python exception, which is passed on instead of returning
  // false.
  if (PyObject_GetBuffer(value.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  // The copy has to be made before the release, since the buffer's pointer is only good while the
  // view is held.
  out->assign(static_cast<const char*>(view.buf), static_cast<size_t>(view.len));
  PyBuffer_Release(&view);
  return true;
}

// The str's bytes, lone surrogates as the bytes that surrogateescape made
// of them; *plain says whether it held none, so is UTF-8 as it stands.
std::string StrBytes(py::handle value, bool* plain) {
  Py_ssize_t size = 0;
  // Fails when the str holds a lone surrogate. The size is taken as well because a str may contain
  // zero characters, at which a plain C string would end.
  const char* utf8 = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
  if (utf8 != nullptr) {
    *plain = true;
    return std::string(utf8, static_cast<size_t>(size));
  }
  // The failed attempt left a Python exception pending, which must be gone before the next API
  // call.
  PyErr_Clear();
  *plain = false;
  py::object encoded = py::reinterpret_steal<py::object>(
      PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape"));
  if (!encoded) throw py::error_already_set();
  std::string bytes;
  BytesOf(encoded, &bytes);
  return bytes;
}

// {"hex": "..."}: its digits; false for any other object.
bool HexDigitsOf(py::handle value, std::string* digits) {
  if (!PyDict_Check(value.ptr())) return false;
  py::dict object = py::reinterpret_borrow<py::dict>(value);
  // The dict must have this key and no other, with a str under it. {"hex": 5} gives false as well,
  // and so ends in the TypeError of ValueOf.
  if (object.size() != 1 || !object.contains(kZrHexKey) ||
      !PyUnicode_Check(object[kZrHexKey].ptr())) {
    return false;
  }
  *digits = object[kZrHexKey].cast<std::string>();
  return true;
}

// The Python value as a library member value, or a TypeError for a Python
// type that the member's encoding never takes.
ZrMemberValue ValueOf(const ZrFieldInfo& row, py::handle value, const std::string& name,
                      StrReading reading) {
  if (ZrIsNumberEncoding(row.encoding)) {
    // Python's bool is a subclass of int and passes this test: True goes on as 1.
    if (!PyLong_Check(value.ptr())) {
      throw py::type_error(name + ": needs an int, not " + TypeNameOf(value));
    }
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    // Tested before the number is used, because on overflow the call returns -1, which is also a
    // legitimate value. This catches only what does not fit a long long, such as 2**63; a smaller
    // misfit, such as 300 for a flag, goes on to ZrStoreMemberValue to be judged.
    if (overflow != 0) {
      throw py::value_error(
          name + ": " + py::str(value).cast<std::string>() +
          (ZrIsFlagEncoding(row.encoding) ? " is not a byte, 0 to 255" : " does not fit 32 bits"));
    }
    return ZrMemberValue::Number(number);
  }
  std::string text;
  if (BytesOf(value, &text)) return ZrMemberValue::Bytes(std::move(text));
  if (HexDigitsOf(value, &text)) return ZrMemberValue::Hex(std::move(text));
  if (PyUnicode_Check(value.ptr())) {
    bool plain = true;
    text = StrBytes(value, &plain);
    // A raw member's str is a form to read (hex, a dotted quad, ...); a
    // text's is its text, or the tool's JSON string of it. A str with
    // surrogate escapes comes from no JSON: its bytes are the text.
    if (row.encoding == ZrEncoding::kRaw) return ZrMemberValue::String(std::move(text));
    // A text with the four characters \x41 goes on as a String in a document, where the escape is
    // read as one byte, and as Bytes from an attribute, where the four characters stay as they
    // are.
    if (reading == StrReading::kDocument && plain) return ZrMemberValue::String(std::move(text));
    return ZrMemberValue::Bytes(std::move(text));
  }
  if (row.encoding == ZrEncoding::kRaw) {
    throw py::type_error(name + ": needs bytes or a hex str, not " + TypeNameOf(value));
  }
  throw py::type_error(name + ": needs a str, bytes or {\"hex\": \"...\"}, not " +
                       TypeNameOf(value));
}

// A kBytes member travels whole: its content runs to its last non-zero byte.
size_t UsedLength(const unsigned char* member, size_t capacity) {
  while (capacity > 0 && member[capacity - 1] == 0) --capacity;
  // An all-zero member gives 0. The bytes 65 0 66 0 0 give 3, so the zero in the middle is kept.
  return capacity;
}

py::object TextValue(const unsigned char* data, size_t size) {
  PyObject* text = PyUnicode_DecodeUTF8(reinterpret_cast<const char*>(data),
                                        static_cast<Py_ssize_t>(size), "surrogateescape");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(text);
}

}  // namespace

const std::vector<const ZrFieldInfo*>& RequestMembers() {
  // The language runs this initialiser once even when several threads call at the same time, and
  // the returned reference stays good until the process ends.
  static const std::vector<const ZrFieldInfo*> rows = [] {
    int count = 0;
    const ZrFieldInfo* all = ZrRequestFields(&count);
    return MembersOf(all, count);
  }();
  return rows;
}

const std::vector<const ZrFieldInfo*>& ChannelMembers() {
  static const std::vector<const ZrFieldInfo*> rows = [] {
    int count = 0;
    const ZrFieldInfo* all = ZrChannelFields(&count);
    return MembersOf(all, count);
  }();
  return rows;
}

py::object MemberValue(const ZrFieldInfo& row, const unsigned char* member) {
  switch (row.encoding) {
    case ZrEncoding::kRaw:
      // The whole member, trailing zeros included, so that the length is the same whatever the
      // content.
      return py::bytes(reinterpret_cast<const char*>(member), row.memberSize);
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared:
    case ZrEncoding::kPresetPiece:
      return TextValue(member, ZrTextLength(member, row.memberSize));
    case ZrEncoding::kBytes:
      return TextValue(member, UsedLength(member, row.memberSize));
    case ZrEncoding::kMapSwitch:
      return py::none();
    default:
      return DictValue(ZrMemberValueOf(row, member));
  }
}

py::object DictValue(const ZrMemberValue& value) {
  switch (value.kind) {
    case ZrMemberValue::Kind::kNumber:
    case ZrMemberValue::Kind::kBool:
      // A kBool becomes a Python int too, not True or False.
      return py::int_(value.number);
    case ZrMemberValue::Kind::kHex: {
      py::dict object;
      object[kZrHexKey] = value.text;
      return std::move(object);
    }
    case ZrMemberValue::Kind::kNull:
      return py::none();
    default:
      // The text has to be valid UTF-8 here; unlike TextValue, this does not escape other bytes.
      return py::str(value.text);
  }
}

// Stores in two stages with two kinds of error: ValueOf raises TypeError for an unsuitable Python
// type, and a value that the library refuses becomes a ValueError with its reason. `member` must
// point at the storage that `row` describes.
void StoreMember(const ZrFieldInfo& row, unsigned char* member, py::handle value,
                 const std::string& name, StrReading reading) {
  const ZrStatus stored = ZrStoreMemberValue(row, member, ValueOf(row, value, name, reading), name);
  if (!stored.ok()) throw py::value_error(stored.reason);
}

const char* PythonTypeName(const ZrFieldInfo& row) {
  if (ZrIsNumberEncoding(row.encoding)) return "int";
  return row.encoding == ZrEncoding::kRaw ? "bytes" : "str";
}

std::string MemberDoc(const ZrFieldInfo& row) {
  std::string doc = "Field " + std::to_string(row.id) + ", " + ZrEncodingName(row.encoding);
  switch (row.encoding) {
    case ZrEncoding::kValue:
    case ZrEncoding::kShortValue:
      doc += ": a signed 32-bit int (0 to 4294967295 is taken as its unsigned reading)";
      break;
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      doc += ": an int, one byte";
      break;
    case ZrEncoding::kRaw:
      doc += ": exactly " + std::to_string(row.memberSize) + " bytes";
      break;
    case ZrEncoding::kBytes:
      doc += ": a str of up to " + std::to_string(row.memberSize) +
             " UTF-8 bytes, sent whole (zero bytes within it travel too)";
      break;
    default:
      doc += ": a str of up to " + std::to_string(row.memberSize) + " UTF-8 bytes";
      break;
  }
  // A negative presence bit means that the row has none, and the text then leaves it out.
  if (row.presenceBit >= 0) doc += "; presence bit " + std::to_string(row.presenceBit);
  return doc + ".";
}

}  // namespace zrpy
