// Record members as Python values, driven by the field catalogue: every row
// that carries a member becomes an attribute, and its encoding decides the
// Python type (int for values and flags, str for texts, bytes for raw
// members) and the readable form in to_dict(), which mirrors the zrcomm
// tool's JSON.
#ifndef ZRCOMM_PYTHON_MEMBERS_H
#define ZRCOMM_PYTHON_MEMBERS_H

#include <pybind11/pybind11.h>
#include <zrcomm/catalogue.h>

#include <string>
#include <vector>

namespace zrpy {

namespace py = pybind11;

// The rows that carry a member, one per member (the preset pieces share
// theirs), in ascending id order.
const std::vector<const ZrFieldInfo*>& RequestMembers();
const std::vector<const ZrFieldInfo*>& ChannelMembers();
// The row of a member name, or null.
const ZrFieldInfo* FindRequestMember(const std::string& name);
const ZrFieldInfo* FindChannelMember(const std::string& name);

// The attribute's value: int, str or bytes.
py::object MemberValue(const ZrFieldInfo& row, const unsigned char* member);
// The value in to_dict(): int, a hex string for raw members, a string for a
// printable UTF-8 text and {"hex": "..."} for any other.
py::object MemberDictValue(const ZrFieldInfo& row, const unsigned char* member);
// Stores any of the forms above (and bytes for a text); `name` is the
// member's path in the TypeError or ValueError raised for a value that does
// not suit it.
void StoreMember(const ZrFieldInfo& row, unsigned char* member, py::handle value,
                 const std::string& name);

// "int", "str" or "bytes", for documentation and the type stubs.
const char* PythonTypeName(const ZrFieldInfo& row);
// One line on the member: its field id, encoding and size.
std::string MemberDoc(const ZrFieldInfo& row);

}  // namespace zrpy

#endif  // ZRCOMM_PYTHON_MEMBERS_H
