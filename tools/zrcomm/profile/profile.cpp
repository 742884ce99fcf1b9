/*
 * Finds the text of a profile, parses it line by line into entries, and answers lookups by row,
 * label or member name. LoadProfile settles on one source and hands its text, with a name for
 * messages, to ParseProfile, which throws at the first bad line, so a caller never gets half a
 * profile. An entry points at its ZrFieldInfo row instead of copying it, and lookups by row
 * compare addresses, not contents.
 */
#include "profile/profile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/errors.h"
#include "display/field_value.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

constexpr const char* kEnvironmentVariable = "ZRCOMM_PROFILE";
constexpr const char* kDefaultForm = "-";

bool IsLabel(const std::string& text) {
  for (char c : text) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  // An empty text passes the loop above, so it is refused here.
  return !text.empty();
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ToolError("cannot read the profile " + path);
  std::ostringstream text;
  // An empty file inserts nothing and sets the stream's failbit, but str() still gives an empty
  // string, which parses to a profile without entries.
  text << file.rdbuf();
  return text.str();
}

// The user's own profile, when there is one.
std::string UserProfilePath() {
  std::string base;
  // A variable that is set but empty counts as not set, here and for HOME.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.config";
  } else {
    return "";
  }
  const std::string path = base + "/zrcomm/profile";
  // Opening the file is the test: one that is missing or cannot be read gives an empty path, and
  // LoadProfile then falls back to the default.
  return std::ifstream(path).good() ? path : "";
}

// "ipv4, identity, text, hex or plain".
std::string FormNames() {
  size_t count = 0;
  const ZrNamedForm* forms = ZrNamedForms(&count);
  std::string names;
  for (size_t i = 0; i < count; ++i) {
    // The separator goes before each name, so three names read "a, b or c" and a single one has
    // none.
    names += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(forms[i].name);
  }
  return names;
}

std::string FormSuitsText(const std::string& name) {
  size_t count = 0;
  const ZrNamedForm* forms = ZrNamedForms(&count);
  for (size_t i = 0; i < count; ++i) {
    if (name == forms[i].name) return forms[i].suits;
  }
  return "";
}

}  // namespace

const ProfileEntry* Profile::Of(const ZrFieldInfo& row) const {
  for (const ProfileEntry& entry : entries) {
    if (entry.row == &row) return &entry;
  }
  return nullptr;
}

const ProfileEntry* Profile::Named(const std::string& name) const {
  // ParseProfile keeps labels apart from each other, but one entry's label may equal another's
  // member name; the earlier entry then wins.
  for (const ProfileEntry& entry : entries) {
    if (entry.label == name || name == entry.row->member) return &entry;
  }
  return nullptr;
}

std::string Profile::LabelOf(const ZrFieldInfo& row) const {
  const ProfileEntry* entry = Of(row);
  return entry != nullptr ? entry->label : row.member;
}

std::string Profile::CellText(const ZrFieldInfo& row, const unsigned char* member) const {
  const ProfileEntry* entry = Of(row);
  // Here kAsEncoded means that the profile asks for no form of its own. Raw hex display also sets
  // the profile's form aside, so all these cases go to the overload without a form.
  if (entry == nullptr || entry->form == ZrMemberForm::kAsEncoded || ShowsRawHex()) {
    return MemberCellText(row, member);
  }
  return MemberCellText(row, member, entry->form);
}

Profile ParseProfile(const std::string& text, const std::string& source) {
  Profile profile;
  profile.source = source;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    // Blank and comment lines count too, so the number in a message matches the line in the file.
    ++number;
    const std::string where = source + ":" + std::to_string(number) + ": ";
    // The comment may follow an entry: "field07 ip - yes # note" still gives four words. A #
    // inside a word cuts that word as well.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> word;
    for (std::string w; words >> w;) word.push_back(w);
    if (word.empty()) continue;
    if (word.size() != 4) {
      throw ToolError(where + "needs MEMBER LABEL FORM COLUMN, got " + std::to_string(word.size()) +
                      " words");
    }
    ProfileEntry entry;
    entry.row = RequestRowOf(word[0]);
    if (entry.row == nullptr) throw ToolError(where + "no record member is named " + word[0]);
    if (!IsLabel(word[1])) {
      throw ToolError(where + "the label " + word[1] + " has more than letters, digits, - and _");
    }
    entry.label = word[1];
    // ZrFormNamed fills in entry.form as it checks the name; "-" skips it and is set below.
    if (word[2] != kDefaultForm && !ZrFormNamed(word[2], &entry.form)) {
      throw ToolError(where + "unknown form " + word[2] + " (-, " + FormNames() + ")");
    }
    if (word[2] == kDefaultForm) entry.form = ZrMemberForm::kAsEncoded;
    if (word[2] != kDefaultForm && !ZrFormSuits(word[2], *entry.row)) {
      throw ToolError(where + "the form " + word[2] + " does not suit " + word[0] + ", " +
                      std::to_string(entry.row->memberSize) + " bytes of " +
                      ZrEncodingName(entry.row->encoding) + " (" + word[2] + " suits " +
                      FormSuitsText(word[2]) + ")");
    }
    // As encoded, a raw member travels as its bytes: in hex.
    if (word[2] == "plain" && entry.row->encoding == ZrEncoding::kRaw)
      entry.form = ZrMemberForm::kHex;
    // The match is exact, so "Yes" is refused.
    if (word[3] != "yes" && word[3] != "no") {
      throw ToolError(where + "COLUMN is yes or no, not " + word[3]);
    }
    entry.column = word[3] == "yes";
    // Unique rows and labels mean that Of and a search by label have one entry to find.
    for (const ProfileEntry& earlier : profile.entries) {
      if (earlier.row == entry.row) throw ToolError(where + word[0] + " is listed twice");
      if (earlier.label == entry.label)
        throw ToolError(where + "the label " + word[1] + " is used twice");
    }
    profile.entries.push_back(entry);
  }
  return profile;
}

Profile LoadProfile(const std::string& path) {
  std::string chosen = path;
  if (chosen.empty()) {
    if (const char* named = std::getenv(kEnvironmentVariable); named != nullptr && *named != '\0') {
      chosen = named;
    }
  }
  if (chosen.empty()) chosen = UserProfilePath();
  if (chosen.empty()) return ParseProfile(DefaultProfileText(), "the default profile");
  // A file chosen by the option or the variable that cannot be opened throws; the later sources
  // are not tried in its place.
  return ParseProfile(ReadFile(chosen), chosen);
}

}  // namespace zrtool
