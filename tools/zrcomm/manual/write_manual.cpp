// Writes the tool's manual pages and shell completion from its command
// table, at build time:
//   zrcomm_manual DIRECTORY
// makes DIRECTORY/man1/zrcomm.1, DIRECTORY/man1/zrcomm-COMMAND.1 for each
// command, DIRECTORY/man5/zrcomm-profile.5, DIRECTORY/bash/zrcomm and
// DIRECTORY/zsh/_zrcomm.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "cli/command_table.h"
#include "manual/completion.h"
#include "manual/man_page.h"
#include "manual/option_facts.h"

namespace {

// The width the pages' help text was written for; man wraps them itself.
constexpr size_t kHelpWidth = 80;

bool MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "zrcomm_manual: cannot make %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (file) return true;
  std::fprintf(stderr, "zrcomm_manual: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return std::fprintf(stderr, "usage: zrcomm_manual DIRECTORY\n"), 2;
  const std::string root = argv[1];
  CLI::App tool{"", "zrcomm"};
  zrtool::Command selected;
  zrtool::BuildCommandLine(tool, selected, kHelpWidth);

  bool ok = MakeDirectory(root) && MakeDirectory(root + "/man1") && MakeDirectory(root + "/man5") &&
            MakeDirectory(root + "/bash") && MakeDirectory(root + "/zsh");
  ok = ok && Write(root + "/man1/" + zrtool::ToolPageName(), zrtool::ToolManPage(tool));
  for (const CLI::App* command : zrtool::CommandsOf(tool)) {
    ok = ok && Write(root + "/man1/" + zrtool::CommandPageName(*command),
                     zrtool::CommandManPage(tool, *command));
  }
  ok = ok && Write(root + "/man5/" + zrtool::ProfilePageName(), zrtool::ProfileManPage());
  ok = ok && Write(root + "/bash/zrcomm", zrtool::BashCompletion(tool));
  ok = ok && Write(root + "/zsh/_zrcomm", zrtool::ZshCompletion(tool));
  return ok ? 0 : 1;
}
