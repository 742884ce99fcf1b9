// Which members have a readable form, and the names of the forms.
#include "zrcomm/member_forms.h"

#include <array>
#include <cstring>

namespace {

// Ties a member, by its name in the field table, to a form other than the plain one. It takes
// effect just for rows with the raw encoding.
struct KnownForm {
  const char* member;
  ZrMemberForm form;
};

// The network settings (address, netmask, two gateways), the identities
// (the device's own, the addressee of a setting, the one a setting gives)
// and the sender's address, which a decoder fills with its text.
constexpr KnownForm kKnownForms[] = {
    {"field07", ZrMemberForm::kIPv4},     {"field08", ZrMemberForm::kIPv4},
    {"field09", ZrMemberForm::kIPv4},     {"field10", ZrMemberForm::kIPv4},
    {"field04", ZrMemberForm::kIdentity}, {"field12", ZrMemberForm::kIdentity},
    {"field14", ZrMemberForm::kIdentity}, {"srcAddr", ZrMemberForm::kAddressText},
};

// Serves lookups in both directions, name to form and form to name. ZrFormSuits compares the same
// names as literals, so a name changed or added here has to be changed there as well.
constexpr ZrNamedForm kNamedForms[] = {
    {"ipv4", ZrMemberForm::kIPv4, "The 4 bytes as a dotted quad: 198.18.1.5",
     "raw members of 4 bytes"},
    {"identity", ZrMemberForm::kIdentity, "The bytes as colon-separated hex: 02:5a:c6:12:01:05",
     "raw members"},
    {"text", ZrMemberForm::kAddressText,
     "The text that the member holds, up to its first zero byte", "raw members and texts"},
    {"hex", ZrMemberForm::kHex, "The bytes in hex, as they travel", "raw members and texts"},
    {"plain", ZrMemberForm::kAsEncoded,
     "As the member's encoding says: numbers in decimal, texts as text, raw bytes in hex",
     "every member"},
};

}  // namespace

// The lambda fills the table on the first call, and the language makes that initialization happen
// once even with several threads. Later calls cost one array access, for which row.id must be
// below 256.
ZrMemberForm ZrReadableForm(const ZrFieldInfo& row) {
  // By field id, found once: every member written asks.
  static const std::array<ZrMemberForm, 256> byId = [] {
    std::array<ZrMemberForm, 256> forms{};
    // Filled explicitly, because value initialization would give the enumerator numbered zero,
    // whichever that is.
    forms.fill(ZrMemberForm::kAsEncoded);
    for (unsigned id = 0; id < forms.size(); ++id) {
      const ZrFieldInfo* found = ZrFindField(id);
      if (found == nullptr || found->member == nullptr || found->encoding != ZrEncoding::kRaw)
        continue;
      for (const KnownForm& known : kKnownForms) {
        if (std::strcmp(known.member, found->member) == 0) forms[id] = known.form;
      }
    }
    return forms;
  }();
  // The row passed in is checked itself, since the table is indexed by id alone.
  if (row.member == nullptr || row.encoding != ZrEncoding::kRaw) return ZrMemberForm::kAsEncoded;
  return byId[row.id];
}

// Reads exactly four bytes, in the order they are stored, and writes no leading zeros.
void ZrAppendDottedQuad(std::string* out, const unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) {
    if (i != 0) *out += '.';
    const unsigned value = bytes[i];
    if (value >= 100) *out += static_cast<char>('0' + value / 100);
    // The remainder keeps the inner zero: 105 gives 1, then 105 / 10 % 10 = 0, then 5.
    if (value >= 10) *out += static_cast<char>('0' + value / 10 % 10);
    *out += static_cast<char>('0' + value % 10);
  }
}

// The table is static, so callers must not free it.
const ZrNamedForm* ZrNamedForms(size_t* count) {
  *count = sizeof kNamedForms / sizeof kNamedForms[0];
  return kNamedForms;
}

// Decides by encoding and size whether a form may be asked for. Dotted quads need exactly four raw
// bytes, and text and hex also suit the text encodings. An unknown name suits nothing.
bool ZrFormSuits(const std::string& name, const ZrFieldInfo& row) {
  const bool raw = row.encoding == ZrEncoding::kRaw;
  if (name == "ipv4") return raw && row.memberSize == 4;
  if (name == "identity") return raw;
  if (name == "text" || name == "hex") return raw || ZrHoldsText(row.encoding);
  return name == "plain";
}

// A form missing from the table is named "plain".
const char* ZrFormName(ZrMemberForm form) {
  for (const ZrNamedForm& named : kNamedForms) {
    if (named.form == form) return named.name;
  }
  return "plain";
}

// Names must match exactly, case included. For an unknown name the form is left as it was.
bool ZrFormNamed(const std::string& name, ZrMemberForm* form) {
  for (const ZrNamedForm& named : kNamedForms) {
    if (name == named.name) {
      *form = named.form;
      return true;
    }
  }
  return false;
}
