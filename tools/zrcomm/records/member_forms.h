// The members whose meaning the protocol makes plain, and the form in which
// a person reads them: the network settings' addresses as dotted quads, the
// identities as colon-separated hex and the sender's address as its text.
// JSON and tables show these forms, and the JSON and --set readers take
// them back, so that what the tool prints can be fed to encode again.
#ifndef ZRCOMM_TOOLS_ZRCOMM_RECORDS_MEMBER_FORMS_H
#define ZRCOMM_TOOLS_ZRCOMM_RECORDS_MEMBER_FORMS_H

#include <zrcomm/catalogue.h>

#include <string>

namespace zrtool {

enum class MemberForm {
  kAsEncoded,    // as the member's encoding says: numbers, hex, texts
  kIPv4,         // 4 raw bytes as 198.18.1.5
  kIdentity,     // 6 raw bytes as 02:5a:c6:12:01:05
  kAddressText,  // raw bytes holding a text and zeros: the text
  kHex,          // the raw bytes in hex, whatever they mean
};

// The readable form of the member that the row carries.
MemberForm ReadableForm(const ZrFieldInfo& row);

// The forms a profile can name, as data: the name, the form, what it shows
// and which members it suits (for the manual page and the profile's
// errors). "plain" is a raw member in hex and any other as it is encoded.
struct ProfileForm {
  const char* name;
  MemberForm form;
  const char* shows;
  const char* suits;
};
const ProfileForm* ProfileForms(size_t* count);

// "ipv4", "identity", "text", "hex", "plain": the names that profiles use;
// FormNamed returns false for a name that is none of them.
const char* FormName(MemberForm form);
bool FormNamed(const std::string& name, MemberForm* form);

// Whether a member can be shown in the form the profile names: ipv4 a raw
// member of 4 bytes, identity any raw member, text and hex a raw or a text
// member, plain any member.
bool FormSuits(const std::string& name, const ZrFieldInfo& row);

// Whether the member holds a text (the texts, the preset pieces, the bytes
// member read as text).
bool HoldsText(ZrEncoding encoding);

// --hex: every raw member in hex, as it travels. Chosen once per run from
// the command line, before anything is printed.
void ShowRawHex(bool raw);
bool ShowsRawHex();

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_RECORDS_MEMBER_FORMS_H
