// libzrcomm-discovery.
//
// The classes of the catalogue's encodings, and the forms in which a person
// reads a member: the network settings' addresses as dotted quads, the
// identities as colon-separated hex, the sender's address as its text.
// JSON, tables and the bindings show these forms and read them back, so
// that what is shown can be given again.
#ifndef ZRCOMM_MEMBER_FORMS_H
#define ZRCOMM_MEMBER_FORMS_H

#include <cstddef>
#include <string>

#include "zrcomm/catalogue.h"
#include "zrcomm/export.h"

// Members that hold a number: values (short ones too) and flags.
constexpr bool ZrIsNumberEncoding(ZrEncoding encoding) {
  return encoding == ZrEncoding::kValue || encoding == ZrEncoding::kShortValue ||
         encoding == ZrEncoding::kFlag || encoding == ZrEncoding::kFlag4;
}
// Members that hold one byte of flag (sent as 1 or 4 bytes).
constexpr bool ZrIsFlagEncoding(ZrEncoding encoding) {
  return encoding == ZrEncoding::kFlag || encoding == ZrEncoding::kFlag4;
}
// Members that hold a text up to its first zero byte, sent in one field.
constexpr bool ZrIsSingleText(ZrEncoding encoding) {
  return encoding == ZrEncoding::kText || encoding == ZrEncoding::kTextCleared;
}
// Members that hold a text up to its first zero byte: the single texts and
// the preset text, sent in pieces.
constexpr bool ZrIsTextEncoding(ZrEncoding encoding) {
  return ZrIsSingleText(encoding) || encoding == ZrEncoding::kPresetPiece;
}
// Members read as a text: the texts, and the whole-member bytes, which also
// send what follows a zero byte.
constexpr bool ZrHoldsText(ZrEncoding encoding) {
  return ZrIsTextEncoding(encoding) || encoding == ZrEncoding::kBytes;
}

enum class ZrMemberForm {
  kAsEncoded,    // as the member's encoding says: numbers, hex, texts
  kIPv4,         // 4 raw bytes as 198.18.1.5
  kIdentity,     // raw bytes as 02:5a:c6:12:01:05
  kAddressText,  // raw bytes holding a text and zeros: the text
  kHex,          // the raw bytes in hex, whatever they mean
};

// The readable form of the member that the row carries: kAsEncoded for
// every member but the raw ones whose meaning the protocol makes plain.
ZRCOMM_API ZrMemberForm ZrReadableForm(const ZrFieldInfo& row);

// Appends the 4 bytes as a dotted quad: "198.18.1.5".
ZRCOMM_API void ZrAppendDottedQuad(std::string* out, const unsigned char* bytes);

// The forms that a person can name (in a profile of the tool's columns,
// say), as data: the name, the form, what it shows and which members it
// suits. "plain" is a raw member in hex and any other as it is encoded.
struct ZrNamedForm {
  const char* name;
  ZrMemberForm form;
  const char* shows;
  const char* suits;
};
ZRCOMM_API const ZrNamedForm* ZrNamedForms(size_t* count);

// "ipv4", "identity", "text", "hex", "plain"; ZrFormNamed returns false
// for a name that is none of them.
ZRCOMM_API const char* ZrFormName(ZrMemberForm form);
ZRCOMM_API bool ZrFormNamed(const std::string& name, ZrMemberForm* form);

// Whether a member can be shown in the named form: ipv4 a raw member of 4
// bytes, identity any raw member, text and hex a raw member or one that
// holds a text, plain any member.
ZRCOMM_API bool ZrFormSuits(const std::string& name, const ZrFieldInfo& row);

#endif  // ZRCOMM_MEMBER_FORMS_H
