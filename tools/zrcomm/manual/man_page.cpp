/*
 * Builds the roff source of the man pages: one for the tool, one per subcommand and one for the
 * profile format. The first two kinds draw their descriptions, notes and options from the CLI11
 * tree, while the profile page is mostly fixed text with the library's named forms and the default
 * profile filled in. Text from the tree goes through Roff, Bold or Italic, which escape it exactly
 * once. Literals that already hold roff requests or font changes are written straight to the page,
 * as escaping them would print their backslashes.
 */
#include "manual/man_page.h"

#include <sstream>
#include <vector>

#include <zrcomm/member_forms.h>
#include "cli/command_table.h"
#include "manual/option_facts.h"
#include "profile/profile.h"

namespace zrtool {

namespace {

constexpr const char* kTool = "zrcomm";
constexpr const char* kExitStatusStart = "Exit status:";

// Text as roff reads it: backslashes and hyphens escaped, and no line that
// starts with a control character.
std::string Roff(const std::string& text) {
  // Works a character at a time and remembers whether the next one opens a line. The text "-p\n.x"
  // becomes "\-p\n\&.x".
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    // The sequence \& prints nothing; it only keeps the dot or quote from being the first
    // character, where roff would read the line as a request. In the middle of an output line it
    // does no harm.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// Ends by switching to roman, not to the font before, so bold and italic pieces are set side by
// side and not nested. The argument must be plain text, since it is escaped here.
std::string Bold(const std::string& text) {
  return "\\fB" + Roff(text) + "\\fR";
}

std::string Italic(const std::string& text) {
  return "\\fI" + Roff(text) + "\\fR";
}

// Splits at blank lines and drops empty pieces, so four newlines in a row separate two paragraphs
// just as two do. Single newlines stay inside a paragraph.
std::vector<std::string> Paragraphs(const std::string& text) {
  std::vector<std::string> paragraphs;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\n\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) paragraphs.push_back(text.substr(start, end - start));
    // This may land beyond the end of the text after the last paragraph, which ends the loop.
    start = end + 2;
  }
  return paragraphs;
}

// The .TH line has to open the page. Its empty third argument is the date, and the title stands
// between quotes unescaped, so it must not contain a quote itself.
std::string Heading(const std::string& name, int section, const std::string& title) {
  return ".TH " + Roff(name) + " " + std::to_string(section) + " \"\" \"" + kTool + " " +
         ToolVersion() + "\" \"" + title + "\"\n" +
         // Unhyphenated, so that the names of commands and pages stay whole.
         ".nh\n";
}

// The footer's paragraphs: the notes, then the exit status apart.
void Footer(const CLI::App& app, std::string* notes, std::string* exitStatus) {
  // Appends to both strings, so the caller passes them in empty. Several exit status paragraphs
  // would be gathered in order.
  for (const std::string& paragraph : Paragraphs(app.get_footer())) {
    // Searching backwards from position 0 is a test for the prefix. The extra 1 skips the
    // character after the colon: "Exit status: 0 on success" leaves "0 on success", as the page
    // supplies its own heading.
    if (paragraph.rfind(kExitStatusStart, 0) == 0) {
      *exitStatus +=
          ".PP\n" + Roff(paragraph.substr(std::string(kExitStatusStart).size() + 1)) + "\n";
    } else {
      *notes += ".PP\n" + Roff(paragraph) + "\n";
    }
  }
}

// Gives one tagged paragraph: names and value name on the tag line, then the description, then the
// known facts in one pair of parentheses. A default of 0 on a repeatable option ends in "(default:
// 0; repeatable)".
std::string OptionItem(const OptionFacts& option) {
  std::string names;
  for (const std::string& name : option.names) names += (names.empty() ? "" : ", ") + Bold(name);
  // A positional has no names, so its own name becomes the tag in italics and the value name is
  // not added.
  if (names.empty()) names = Italic(option.positional);
  if (!option.valueName.empty() && !option.names.empty()) names += " " + Italic(option.valueName);
  std::string item = ".TP\n" + names + "\n" + Roff(option.description);
  std::vector<std::string> facts;
  if (!option.valueRule.empty()) facts.push_back(option.valueRule);
  if (!option.defaultValue.empty()) facts.push_back("default: " + option.defaultValue);
  if (option.repeatable) facts.push_back("repeatable");
  for (const std::string& other : option.excludes) facts.push_back("not with " + other);
  // Without this test an option with no facts would end in an empty pair of parentheses.
  if (!facts.empty()) {
    std::string joined;
    for (const std::string& fact : facts) joined += (joined.empty() ? "" : "; ") + fact;
    item += " (" + Roff(joined) + ")";
  }
  return item + "\n";
}

// Lists the tool's page, the command pages and the profile page, leaving out the page being
// written. The caller must spell self as the list does, for example "zrcomm-listen(1)", or the
// page would refer to itself.
std::string SeeAlso(const CLI::App& tool, const std::string& self) {
  std::vector<std::string> pages{std::string(kTool) + "(1)"};
  for (const CLI::App* command : CommandsOf(tool)) {
    pages.push_back(std::string(kTool) + "-" + command->get_name() + "(1)");
  }
  pages.push_back(std::string(kTool) + "-profile(5)");
  std::string out = ".SH SEE ALSO\n";
  bool first = true;
  for (const std::string& page : pages) {
    if (page == self) continue;
    // Splitting here keeps the section number out of the bold text: zrcomm-listen(1) becomes
    // \fBzrcomm\-listen\fR(1).
    const size_t paren = page.find('(');
    // The comma is written before each entry but the first one printed. A flag tracks this because
    // the skipped page may be the first in the list.
    out += std::string(first ? "" : ",\n") + "\\fB" + Roff(page.substr(0, paren)) + "\\fR" +
           page.substr(paren);
    first = false;
  }
  return out + "\n";
}

}  // namespace

std::string ToolPageName() {
  return std::string(kTool) + ".1";
}

// The file name has to match the name and section that SeeAlso and the tool page refer to, or
// those references lead nowhere.
std::string CommandPageName(const CLI::App& command) {
  return std::string(kTool) + "-" + command.get_name() + ".1";
}

std::string ProfilePageName() {
  return std::string(kTool) + "-profile.5";
}

// The footer is split before anything is written, because its notes belong under the description
// and its exit status in a later section. The files and environment sections are fixed text and
// need an edit when those settings change.
std::string ToolManPage(const CLI::App& tool) {
  std::ostringstream page;
  std::string notes;
  std::string exitStatus;
  Footer(tool, &notes, &exitStatus);
  page << Heading(kTool, 1, "User Commands") << ".SH NAME\n"
       << kTool << " \\- " << Roff(tool.get_description()) << "\n"
       << ".SH SYNOPSIS\n"
       << Bold(kTool) << " " << Italic("COMMAND") << " [" << Italic("OPTIONS") << "]\n.br\n"
       << Bold(kTool) << " [" << Bold("--help") << "|" << Bold("--version") << "]\n"
       << ".SH DESCRIPTION\n"
       << Roff(tool.get_description()) << "\n"
       << notes << ".SH COMMANDS\n";
  for (const CLI::App* command : CommandsOf(tool)) {
    // The description is followed by "; see", so it should read as a phrase without a full stop.
    page << ".TP\n"
         << Bold(command->get_name()) << "\n"
         << Roff(command->get_description()) << "; see \\fB" << kTool << "\\-"
         << Roff(command->get_name()) << "\\fR(1).\n";
  }
  page << ".SH OPTIONS\n";
  for (const OptionFacts& option : OptionsOf(tool)) page << OptionItem(option);
  page << ".SH EXIT STATUS\n"
       << exitStatus << ".SH FILES\n"
       << ".TP\n\\fI~/.config/zrcomm/profile\\fR\n"
       << "The user's profile, unless \\fB\\-\\-profile\\fR or \\fBZRCOMM_PROFILE\\fR names "
          "another; see \\fBzrcomm\\-profile\\fR(5).\n"
       << ".SH ENVIRONMENT\n.TP\n\\fBZRCOMM_PROFILE\\fR\nThe profile to read.\n"
       << ".TP\n\\fBZRCOMM_SHARE_GROUP\\fR\n"
       << "A group whose programs may share the receiving port with this one, as programs of "
          "the same user always do; both sides set it. See \\fIdocs/integrating.md\\fR, "
          "\"Many programs on one host\".\n"
       << SeeAlso(tool, std::string(kTool) + "(1)");
  return page.str();
}

std::string CommandManPage(const CLI::App& tool, const CLI::App& command) {
  const std::string name = std::string(kTool) + "-" + command.get_name();
  std::ostringstream page;
  std::string notes;
  std::string exitStatus;
  Footer(command, &notes, &exitStatus);
  std::string positionals;
  // Each positional appears in the synopsis as optional and repeatable, in the form [NAME...];
  // options with names are covered by OPTIONS.
  for (const OptionFacts& option : OptionsOf(command)) {
    if (option.names.empty()) positionals += " [" + Italic(option.positional) + "...]";
  }
  // The full stop after the description is added here, so the description registered with the
  // command should not end in one.
  page << Heading(name, 1, "User Commands") << ".SH NAME\n"
       << Roff(name) << " \\- " << Roff(command.get_description()) << "\n"
       << ".SH SYNOPSIS\n"
       << Bold(kTool) << " " << Bold(command.get_name()) << " [" << Italic("OPTIONS") << "]"
       << positionals << "\n"
       << ".SH DESCRIPTION\n"
       << Roff(command.get_description()) << ".\n"
       << notes << ".SH OPTIONS\n";
  for (const OptionFacts& option : OptionsOf(command)) page << OptionItem(option);
  // A command whose footer has no exit status paragraph gets no such section, where the tool's
  // page writes the heading regardless.
  if (!exitStatus.empty()) page << ".SH EXIT STATUS\n" << exitStatus;
  page << SeeAlso(tool, name + "(1)");
  return page.str();
}

// The rules of the file format are written out as fixed text, so a change in what a profile
// accepts needs a matching change here. These literals carry their own roff escapes, hence the
// doubled backslashes.
std::string ProfileManPage() {
  std::ostringstream page;
  page << Heading(std::string(kTool) + "-profile", 5, "File Formats") << ".SH NAME\n"
       << kTool << "\\-profile \\- labels, forms and default columns of the members that " << kTool
       << " shows\n"
       << ".SH DESCRIPTION\n"
       << "The protocol names a record's members only by field id. A profile gives them labels, "
          "chooses the form in which \\fBzrcomm\\fR shows each in tables (\\fBdiscover\\fR, "
          "\\fBwatch\\fR, \\fBui\\fR) and which of them are the default table's columns. JSON "
          "output always uses the member names and their readable forms.\n"
       << ".PP\n"
       << "A profile is a text file with one member a line: " << Italic("MEMBER") << " "
       << Italic("LABEL") << " " << Italic("FORM") << " " << Italic("COLUMN")
       << ". A \\fB#\\fR starts a comment; empty lines are skipped. " << Italic("MEMBER")
       << " is a record member's name (\\fBfield14\\fR, \\fBsrcAddr\\fR). " << Italic("LABEL")
       << " is made of letters, digits, \\fB\\-\\fR and \\fB_\\fR, and names the member in "
          "headings and in \\fB\\-\\-columns\\fR. "
       << Italic("COLUMN")
       << " is \\fByes\\fR when the member is one of the default table's columns, else "
          "\\fBno\\fR. Each member and each label may be listed once.\n"
       << ".PP\n"
       << "A profile that breaks a rule is refused with its file, line and what is wrong, "
          "before anything is sent.\n"
       << ".SH FORMS\n"
       << ".TP\n\\fB\\-\\fR\nThe member's readable form: addresses and netmasks as dotted quads, "
          "identities as colon-separated hex, the sender's address as its text, any other "
          "member as its encoding says.\n";
  // The forms come from the library's own table, so one added there appears on the page without a
  // change here.
  size_t count = 0;
  const ZrNamedForm* forms = ZrNamedForms(&count);
  for (size_t i = 0; i < count; ++i) {
    page << ".TP\n"
         << Bold(forms[i].name) << "\n"
         << Roff(forms[i].shows) << ". Suits " << Roff(forms[i].suits) << ".\n";
  }
  // The default profile is printed between .nf and .fi so that roff keeps its line breaks. Its
  // text must end in a newline, because .fi is read as a request only at the start of a line.
  page << ".PP\n\\fB\\-\\-hex\\fR shows every raw member in hex, whatever the profile says.\n"
       << ".SH FILES\n"
       << "The profile read is the first of: the file that \\fB\\-\\-profile\\fR names, the "
          "file that \\fBZRCOMM_PROFILE\\fR names, \\fI$XDG_CONFIG_HOME/zrcomm/profile\\fR "
          "(\\fI~/.config/zrcomm/profile\\fR), and the default below, which is built into the "
          "tool and installed as \\fIshare/zrcomm/default.profile\\fR to copy.\n"
       << ".SH EXAMPLE\nThe default profile:\n.PP\n.nf\n"
       << Roff(DefaultProfileText()) << ".fi\n"
       << ".SH SEE ALSO\n\\fBzrcomm\\fR(1), \\fBzrcomm\\-discover\\fR(1)\n";
  return page.str();
}

}  // namespace zrtool
