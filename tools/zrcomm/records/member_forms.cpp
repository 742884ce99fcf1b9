/*
 * Decides how a member can be shown: ReadableForm picks a form for known raw members, while the
 * table of profile forms gives the names a profile may use. FormNamed and FormName search that
 * table in opposite directions, and FormSuits says whether a named form fits a row. The raw hex
 * switch is one flag for the whole process; it is only stored and reported here, so the other
 * functions give the same answers whether it is on or off.
 */
#include "records/member_forms.h"

#include <cstring>

namespace zrtool {

namespace {

struct KnownForm {
  const char* member;
  MemberForm form;
};

// The network settings (address, netmask, two gateways), the identities
// (the device's own, the addressee of a setting, the one a setting gives)
// and the sender's address, which a decoder fills with its text.
constexpr KnownForm kKnownForms[] = {
    {"field07", MemberForm::kIPv4},     {"field08", MemberForm::kIPv4},
    {"field09", MemberForm::kIPv4},     {"field10", MemberForm::kIPv4},
    {"field04", MemberForm::kIdentity}, {"field12", MemberForm::kIdentity},
    {"field14", MemberForm::kIdentity}, {"srcAddr", MemberForm::kAddressText},
};

// FormSuits compares these names as literals, so a form added or renamed here needs the same
// change there.
constexpr ProfileForm kProfileForms[] = {
    {"ipv4", MemberForm::kIPv4, "The 4 bytes as a dotted quad: 198.18.1.5",
     "raw members of 4 bytes"},
    {"identity", MemberForm::kIdentity, "The bytes as colon-separated hex: 02:5a:c6:12:01:05",
     "raw members"},
    {"text", MemberForm::kAddressText, "The text that the member holds, up to its first zero byte",
     "raw members and texts"},
    {"hex", MemberForm::kHex, "The bytes in hex, as they travel", "raw members and texts"},
    {"plain", MemberForm::kAsEncoded,
     "As the member's encoding says: numbers in decimal, texts as text, raw bytes in hex",
     "every member"},
};

bool rawHex = false;

}  // namespace

MemberForm ReadableForm(const ZrFieldInfo& row) {
  // The encoding is tested before the name: a listed member that is not raw stays as encoded.
  if (row.member == nullptr || row.encoding != ZrEncoding::kRaw) return MemberForm::kAsEncoded;
  for (const KnownForm& known : kKnownForms) {
    if (std::strcmp(known.member, row.member) == 0) return known.form;
  }
  return MemberForm::kAsEncoded;
}

const ProfileForm* ProfileForms(size_t* count) {
  *count = sizeof kProfileForms / sizeof kProfileForms[0];
  return kProfileForms;
}

bool HoldsText(ZrEncoding encoding) {
  return encoding == ZrEncoding::kText || encoding == ZrEncoding::kTextCleared ||
         encoding == ZrEncoding::kBytes || encoding == ZrEncoding::kPresetPiece;
}

bool FormSuits(const std::string& name, const ZrFieldInfo& row) {
  const bool raw = row.encoding == ZrEncoding::kRaw;
  // A raw member of 4 bytes passes and one of 6 does not, while "identity" takes a raw member of
  // any size.
  if (name == "ipv4") return raw && row.memberSize == 4;
  if (name == "identity") return raw;
  if (name == "text" || name == "hex") return raw || HoldsText(row.encoding);
  return name == "plain";
}

const char* FormName(MemberForm form) {
  for (const ProfileForm& named : kProfileForms) {
    if (named.form == form) return named.name;
  }
  // A form that the table does not list is also called plain.
  return "plain";
}

bool FormNamed(const std::string& name, MemberForm* form) {
  for (const ProfileForm& named : kProfileForms) {
    if (name == named.name) {
      *form = named.form;
      return true;
    }
  }
  // An unknown name leaves *form as it was, so the result must be checked before the form is used.
  return false;
}

void ShowRawHex(bool raw) {
  rawHex = raw;
}

bool ShowsRawHex() {
  return rawHex;
}

}  // namespace zrtool
