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

struct NamedForm {
  const char* name;
  MemberForm form;
};

constexpr NamedForm kFormNames[] = {
    {"ipv4", MemberForm::kIPv4},        {"identity", MemberForm::kIdentity},
    {"text", MemberForm::kAddressText}, {"hex", MemberForm::kHex},
    {"plain", MemberForm::kAsEncoded},
};

bool rawHex = false;

}  // namespace

MemberForm ReadableForm(const ZrFieldInfo& row) {
  if (row.member == nullptr || row.encoding != ZrEncoding::kRaw) return MemberForm::kAsEncoded;
  for (const KnownForm& known : kKnownForms) {
    if (std::strcmp(known.member, row.member) == 0) return known.form;
  }
  return MemberForm::kAsEncoded;
}

const char* FormName(MemberForm form) {
  for (const NamedForm& named : kFormNames) {
    if (named.form == form) return named.name;
  }
  return "plain";
}

bool FormNamed(const std::string& name, MemberForm* form) {
  for (const NamedForm& named : kFormNames) {
    if (name == named.name) {
      *form = named.form;
      return true;
    }
  }
  return false;
}

void ShowRawHex(bool raw) {
  rawHex = raw;
}

bool ShowsRawHex() {
  return rawHex;
}

}  // namespace zrtool
