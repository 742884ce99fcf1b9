#include "members.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace zrpy {

namespace {

constexpr const char* kHexKey = "hex";
constexpr const char* kHexDigits = "0123456789abcdef";

bool IsNumber(ZrEncoding encoding) {
  return encoding == ZrEncoding::kValue || encoding == ZrEncoding::kShortValue ||
         encoding == ZrEncoding::kFlag || encoding == ZrEncoding::kFlag4;
}

bool IsFlag(ZrEncoding encoding) {
  return encoding == ZrEncoding::kFlag || encoding == ZrEncoding::kFlag4;
}

std::vector<const ZrFieldInfo*> MembersOf(const ZrFieldInfo* rows, int count) {
  std::vector<const ZrFieldInfo*> members;
  for (int i = 0; i < count; ++i) {
    if (rows[i].member == nullptr) continue;
    bool seen = false;
    for (const ZrFieldInfo* kept : members)
      seen = seen || std::strcmp(kept->member, rows[i].member) == 0;
    if (!seen) members.push_back(&rows[i]);
  }
  return members;
}

using MemberIndex = std::unordered_map<std::string, const ZrFieldInfo*>;

MemberIndex IndexOf(const std::vector<const ZrFieldInfo*>& rows) {
  MemberIndex index;
  for (const ZrFieldInfo* row : rows) index.emplace(row->member, row);
  return index;
}

const ZrFieldInfo* FindIn(const MemberIndex& index, const std::string& name) {
  const auto found = index.find(name);
  return found == index.end() ? nullptr : found->second;
}

size_t TextLength(const unsigned char* member, size_t capacity) {
  const void* zero = std::memchr(member, 0, capacity);
  return zero == nullptr ? capacity
                         : static_cast<size_t>(static_cast<const unsigned char*>(zero) - member);
}

// A kBytes member travels whole: its content runs to its last non-zero byte.
size_t UsedLength(const unsigned char* member, size_t capacity) {
  while (capacity > 0 && member[capacity - 1] == 0) --capacity;
  return capacity;
}

// Valid UTF-8 without control characters, as the tool's JSON decides
// between a string and {"hex": ...}.
bool IsPrintableUtf8(const unsigned char* data, size_t length) {
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = data[i];
    const size_t n = lead < 0x80                    ? 1
                     : lead >= 0xC2 && lead <= 0xDF ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
    if (n == 0 || i + n > length) return false;
    if (n == 1) {
      if (lead < 0x20 || lead == 0x7F) return false;
    } else {
      uint32_t code = lead & (0x7F >> n);
      for (size_t k = 1; k < n; ++k) {
        if ((data[i + k] & 0xC0) != 0x80) return false;
        code = code << 6 | (data[i + k] & 0x3F);
      }
      static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
      if (code < kMinimum[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
          (code >= 0x80 && code < 0xA0)) {
        return false;
      }
    }
    i += n;
  }
  return true;
}

std::string Hex(const unsigned char* data, size_t size) {
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text += kHexDigits[data[i] >> 4];
    text += kHexDigits[data[i] & 15];
  }
  return text;
}

std::vector<unsigned char> FromHex(const std::string& text, const std::string& name) {
  std::string digits;
  for (char c : text) {
    if (c != ':' && c != ' ' && c != '-') digits += c;
  }
  if (digits.size() % 2 != 0) {
    throw py::value_error(name + ": \"" + text + "\" is not hex: an odd number of digits");
  }
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    const char* high = std::strchr(kHexDigits, std::tolower(static_cast<unsigned char>(digits[i])));
    const char* low =
        std::strchr(kHexDigits, std::tolower(static_cast<unsigned char>(digits[i + 1])));
    if (high == nullptr || low == nullptr || *high == '\0' || *low == '\0') {
      throw py::value_error(name + ": \"" + text + "\" is not hex");
    }
    bytes.push_back(static_cast<unsigned char>((high - kHexDigits) << 4 | (low - kHexDigits)));
  }
  return bytes;
}

std::string TypeNameOf(py::handle value) {
  return Py_TYPE(value.ptr())->tp_name;
}

// The bytes of a bytes-like object; false for anything else.
bool BytesOf(py::handle value, std::vector<unsigned char>* out) {
  if (PyUnicode_Check(value.ptr()) || !PyObject_CheckBuffer(value.ptr())) return false;
  Py_buffer view;
  if (PyObject_GetBuffer(value.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  const auto* data = static_cast<const unsigned char*>(view.buf);
  out->assign(data, data + view.len);
  PyBuffer_Release(&view);
  return true;
}

// A text given as str, as bytes, or as {"hex": "..."}.
std::vector<unsigned char> TextBytes(py::handle value, const std::string& name) {
  std::vector<unsigned char> bytes;
  if (PyUnicode_Check(value.ptr())) {
    // Surrogate escapes bring back the bytes that are not UTF-8.
    py::object encoded = py::reinterpret_steal<py::object>(
        PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape"));
    if (!encoded) throw py::error_already_set();
    BytesOf(encoded, &bytes);
    return bytes;
  }
  if (BytesOf(value, &bytes)) return bytes;
  if (PyDict_Check(value.ptr())) {
    py::dict object = py::reinterpret_borrow<py::dict>(value);
    if (object.size() == 1 && object.contains(kHexKey) && PyUnicode_Check(object[kHexKey].ptr())) {
      return FromHex(object[kHexKey].cast<std::string>(), name);
    }
  }
  throw py::type_error(name + ": needs a str, bytes or {\"hex\": \"...\"}, not " +
                       TypeNameOf(value));
}

void StoreNumber(const ZrFieldInfo& row, unsigned char* member, py::handle value,
                 const std::string& name) {
  if (!PyLong_Check(value.ptr())) {
    throw py::type_error(name + ": needs an int, not " + TypeNameOf(value));
  }
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (IsFlag(row.encoding)) {
    if (overflow != 0 || number < 0 || number > 255) {
      throw py::value_error(name + ": a flag is a byte, 0 to 255, not " +
                            py::str(value).cast<std::string>());
    }
    member[0] = static_cast<unsigned char>(number);
    return;
  }
  // Either reading of the 32 bits is accepted: -1 and 4294967295 alike.
  if (overflow != 0 || number < std::numeric_limits<int32_t>::min() ||
      number > static_cast<long long>(std::numeric_limits<uint32_t>::max())) {
    throw py::value_error(name + ": " + py::str(value).cast<std::string>() +
                          " does not fit 32 bits");
  }
  const int32_t stored = static_cast<int32_t>(static_cast<uint32_t>(number));
  std::memcpy(member, &stored, sizeof stored);
}

void StoreRaw(const ZrFieldInfo& row, unsigned char* member, py::handle value,
              const std::string& name) {
  std::vector<unsigned char> bytes;
  if (PyUnicode_Check(value.ptr())) {
    const std::string text = value.cast<std::string>();
    in_addr dotted{};
    if (row.memberSize == sizeof dotted && text.find('.') != std::string::npos) {
      if (inet_pton(AF_INET, text.c_str(), &dotted) != 1) {
        throw py::value_error(name + ": \"" + text +
                              "\" is neither hex nor four dotted decimal bytes");
      }
      const auto* begin = reinterpret_cast<const unsigned char*>(&dotted);
      bytes.assign(begin, begin + sizeof dotted);
    } else {
      bytes = FromHex(text, name);
    }
  } else if (!BytesOf(value, &bytes)) {
    throw py::type_error(name + ": needs bytes or a hex str, not " + TypeNameOf(value));
  }
  if (bytes.size() != row.memberSize) {
    throw py::value_error(name + ": needs exactly " + std::to_string(row.memberSize) +
                          " bytes, got " + std::to_string(bytes.size()));
  }
  std::memcpy(member, bytes.data(), bytes.size());
}

void StoreText(const ZrFieldInfo& row, unsigned char* member, py::handle value,
               const std::string& name) {
  const std::vector<unsigned char> bytes = TextBytes(value, name);
  if (bytes.size() > row.memberSize) {
    throw py::value_error(name + ": " + std::to_string(bytes.size()) + " bytes do not fit its " +
                          std::to_string(row.memberSize));
  }
  // Only the whole-member encoding sends what follows a zero byte.
  if (row.encoding != ZrEncoding::kBytes && std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
    throw py::value_error(name + ": a zero byte would end the text");
  }
  std::memset(member, 0, row.memberSize);
  if (!bytes.empty()) std::memcpy(member, bytes.data(), bytes.size());
}

py::object TextValue(const unsigned char* data, size_t size) {
  PyObject* text = PyUnicode_DecodeUTF8(reinterpret_cast<const char*>(data),
                                        static_cast<Py_ssize_t>(size), "surrogateescape");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(text);
}

py::object TextDictValue(const unsigned char* data, size_t size) {
  if (IsPrintableUtf8(data, size)) return TextValue(data, size);
  py::dict object;
  object[kHexKey] = Hex(data, size);
  return std::move(object);
}

}  // namespace

const std::vector<const ZrFieldInfo*>& RequestMembers() {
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

const ZrFieldInfo* FindRequestMember(const std::string& name) {
  static const MemberIndex index = IndexOf(RequestMembers());
  return FindIn(index, name);
}

const ZrFieldInfo* FindChannelMember(const std::string& name) {
  static const MemberIndex index = IndexOf(ChannelMembers());
  return FindIn(index, name);
}

py::object MemberValue(const ZrFieldInfo& row, const unsigned char* member) {
  switch (row.encoding) {
    case ZrEncoding::kValue:
    case ZrEncoding::kShortValue: {
      int32_t value;
      std::memcpy(&value, member, sizeof value);
      return py::int_(value);
    }
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      return py::int_(static_cast<int>(member[0]));
    case ZrEncoding::kRaw:
      return py::bytes(reinterpret_cast<const char*>(member), row.memberSize);
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared:
    case ZrEncoding::kPresetPiece:
      return TextValue(member, TextLength(member, row.memberSize));
    case ZrEncoding::kBytes:
      return TextValue(member, UsedLength(member, row.memberSize));
    case ZrEncoding::kMapSwitch:
      break;
  }
  return py::none();
}

py::object MemberDictValue(const ZrFieldInfo& row, const unsigned char* member) {
  switch (row.encoding) {
    case ZrEncoding::kRaw:
      return py::str(Hex(member, row.memberSize));
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared:
    case ZrEncoding::kPresetPiece:
      return TextDictValue(member, TextLength(member, row.memberSize));
    case ZrEncoding::kBytes: {
      // Every byte travels, so bytes after a zero byte must survive too.
      const size_t text = TextLength(member, row.memberSize);
      const size_t used = UsedLength(member, row.memberSize);
      if (used <= text) return TextDictValue(member, text);
      py::dict object;
      object[kHexKey] = Hex(member, used);
      return std::move(object);
    }
    default:
      return MemberValue(row, member);
  }
}

void StoreMember(const ZrFieldInfo& row, unsigned char* member, py::handle value,
                 const std::string& name) {
  if (IsNumber(row.encoding)) {
    StoreNumber(row, member, value, name);
  } else if (row.encoding == ZrEncoding::kRaw) {
    StoreRaw(row, member, value, name);
  } else {
    StoreText(row, member, value, name);
  }
}

const char* PythonTypeName(const ZrFieldInfo& row) {
  if (IsNumber(row.encoding)) return "int";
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
  if (row.presenceBit >= 0) doc += "; presence bit " + std::to_string(row.presenceBit);
  return doc + ".";
}

}  // namespace zrpy
