// libzrcomm-discovery.
//
// A member of a record as a value, both ways: the value that JSON, a table
// or a binding shows for a member's bytes, and the member's bytes for a
// value given back. One rule for the tool's JSON, the page, the service and
// the Python module.
#ifndef ZRCOMM_MEMBER_VALUES_H
#define ZRCOMM_MEMBER_VALUES_H

#include <cstdint>
#include <string>

#include "zrcomm/catalogue.h"
#include "zrcomm/export.h"
#include "zrcomm/member_forms.h"
#include "zrcomm/status.h"

struct ZrMemberValue {
  enum class Kind {
    kNull,    // no member (the map switch)
    kNumber,  // `number`: values and flags
    kBool,    // `number` 0 or 1: a flag may be given as true or false
    kString,  // `text`, UTF-8: a text as ZrTextAsJsonString writes it, or a
              // raw member in its form (dotted quad, colon hex, text, hex)
    kHex,     // `text` holds hex digits: a text's bytes given as {"hex": "..."}
    kBytes,   // `text` holds the member's bytes as they are (a binding's bytes)
    kOther,   // anything else given (a fraction, an array, ...): `text` names it
  };
  Kind kind = Kind::kNull;
  int64_t number = 0;
  std::string text;

  static ZrMemberValue Number(int64_t n) { return {Kind::kNumber, n, {}}; }
  static ZrMemberValue Bool(bool b) { return {Kind::kBool, b ? 1 : 0, {}}; }
  static ZrMemberValue String(std::string s) { return {Kind::kString, 0, std::move(s)}; }
  static ZrMemberValue Hex(std::string digits) { return {Kind::kHex, 0, std::move(digits)}; }
  static ZrMemberValue Bytes(std::string bytes) { return {Kind::kBytes, 0, std::move(bytes)}; }
  static ZrMemberValue Other(std::string what) { return {Kind::kOther, 0, std::move(what)}; }
};

// The value of the member of `row` at `member`: a number for values and
// flags; for a raw member a string in `form` (kAsEncoded and forms that do
// not suit the member are hex); for a text its string (kHex for a
// whole-member bytes member whose bytes after a zero byte would be lost in
// a string); null for the map switch.
ZRCOMM_API ZrMemberValue ZrMemberValueOf(const ZrFieldInfo& row, const unsigned char* member,
                                         ZrMemberForm form);
inline ZrMemberValue ZrMemberValueOf(const ZrFieldInfo& row, const unsigned char* member) {
  return ZrMemberValueOf(row, member, ZrReadableForm(row));
}

// Stores `value` into the member of `row` at `member`, taking back every
// value ZrMemberValueOf gives in any form: numbers in either reading of 32
// bits (-1 and 4294967295 alike), flags as a byte or a bool; raw members as
// hex (separators allowed), dotted decimal for 4 bytes, their text for a
// member whose readable form is a text, {"hex"} or bytes; texts as strings
// (their \xHH escapes, see ZrJsonStringBytes), {"hex"} or bytes.
// kInvalidArgument, its reason starting with `name` (the member's path),
// when the value does not suit the member; the member is then unchanged.
ZRCOMM_API ZrStatus ZrStoreMemberValue(const ZrFieldInfo& row, unsigned char* member,
                                       const ZrMemberValue& value, const std::string& name);

// The row of a request member by its name ("field11"), or null; with
// ZrInputMemberNamed also by the library's role ("name", "netmask": see
// roles.h), as requests written by people name them.
ZRCOMM_API const ZrFieldInfo* ZrRequestMemberNamed(const std::string& name);
ZRCOMM_API const ZrFieldInfo* ZrInputMemberNamed(const std::string& name);
// The row of a channel member by its name ("field24"), or null.
ZRCOMM_API const ZrFieldInfo* ZrChannelMemberNamed(const std::string& name);

#endif  // ZRCOMM_MEMBER_VALUES_H
