// Record members as Python values, driven by the field catalogue: every row
// that carries a member becomes an attribute, and its encoding decides the
// Python type (int for values and flags, str for texts, bytes for raw
// members). The dict form (to_dict(), from_dict()) is the zrcomm tool's
// JSON, read and written by the discovery library (zrcomm/member_values.h,
// zrcomm/record_json.h).
#ifndef ZRCOMM_PYTHON_MEMBERS_H
#define ZRCOMM_PYTHON_MEMBERS_H

#include <pybind11/pybind11.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/member_values.h>

#include <string>
#include <vector>

namespace zrpy {

namespace py = pybind11;

// The rows that carry a member, one per member (the preset pieces share
// theirs), in ascending id order.
const std::vector<const ZrFieldInfo*>& RequestMembers();
const std::vector<const ZrFieldInfo*>& ChannelMembers();

// The attribute's value: int, str or bytes.
py::object MemberValue(const ZrFieldInfo& row, const unsigned char* member);

// A library member value as the JSON of the tool shows it, read by Python:
// int, str, {"hex": "..."} or None.
py::object DictValue(const ZrMemberValue& value);

// How a str is taken: as an attribute's (its characters are the text,
// surrogate escapes bring back bytes that are not UTF-8), or as the tool's
// JSON writes a text (its \xHH escapes are bytes, see ZrJsonStringBytes).
enum class StrReading { kAttribute, kDocument };

// Stores an int, str, bytes or {"hex": "..."} as the member's encoding
// takes it; `name` is the member's path in the TypeError (a value of the
// wrong Python type) or ValueError (one that does not suit) raised.
void StoreMember(const ZrFieldInfo& row, unsigned char* member, py::handle value,
                 const std::string& name, StrReading reading = StrReading::kAttribute);

// "int", "str" or "bytes", for documentation and the type stubs.
const char* PythonTypeName(const ZrFieldInfo& row);
// One line on the member: its field id, encoding and size.
std::string MemberDoc(const ZrFieldInfo& row);

}  // namespace zrpy

#endif  // ZRCOMM_PYTHON_MEMBERS_H
