// A profile: the operator's names for members that the protocol names only
// by field id, the form in which each is shown, and which of them the
// default table shows. Read from a small text file (see default.profile,
// which is shipped inside the tool and installed beside it).
#ifndef ZRCOMM_TOOLS_ZRCOMM_PROFILE_PROFILE_H
#define ZRCOMM_TOOLS_ZRCOMM_PROFILE_PROFILE_H

#include <zrcomm/catalogue.h>

#include <string>
#include <vector>

#include <zrcomm/member_forms.h>

namespace zrtool {

struct ProfileEntry {
  const ZrFieldInfo* row = nullptr;  // a request-level member
  std::string label;
  ZrMemberForm form = ZrMemberForm::kAsEncoded;
  bool column = false;
};

struct Profile {
  std::string source;  // the file read, or "the default profile"
  std::vector<ProfileEntry> entries;

  // The entry of a member, or null.
  const ProfileEntry* Of(const ZrFieldInfo& row) const;
  // The entry whose label or member name is `name`, or null.
  const ProfileEntry* Named(const std::string& name) const;
  // The label of a member, or its name when the profile has none.
  std::string LabelOf(const ZrFieldInfo& row) const;
  // The member as a table shows it: the profile's form, then --hex.
  std::string CellText(const ZrFieldInfo& row, const unsigned char* member) const;
};

// Parses a profile's text. Throws ToolError naming `source`, the line and
// what is wrong with it.
Profile ParseProfile(const std::string& text, const std::string& source);

// The profile that this run uses: --profile FILE when given, else the file
// that ZRCOMM_PROFILE names, else $XDG_CONFIG_HOME/zrcomm/profile (or
// ~/.config/zrcomm/profile) when it exists, else the shipped default.
Profile LoadProfile(const std::string& path);

// The shipped default's text.
const char* DefaultProfileText();

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_PROFILE_PROFILE_H
