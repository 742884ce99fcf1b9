// zrcomm: the command-line face of libzrcomm.
#include <syslog.h>
#include <unistd.h>

#include <iostream>

#include "cli/cli.h"
#include "cli/command_table.h"
#include "display/fit.h"

namespace {

// The subcommand named on the command line, for messages.
std::string CommandName(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const CLI::App* sub : app.get_subcommands(nullptr)) {
      if (sub->get_name() == argv[i]) return "zrcomm " + sub->get_name();
    }
  }
  return "zrcomm";
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // The library's own log lines go to the system log under the tool's name;
  // the tool shows the reasons it needs from the layer's statuses.
  openlog("zrcomm", 0, LOG_USER);

  CLI::App app{"", "zrcomm"};
  zrtool::Command selected;
  zrtool::BuildCommandLine(app, selected, zrtool::OutputColumns(STDOUT_FILENO));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
    const std::string name = CommandName(app, argc, argv);
    std::string message = OneLine(error.what());
    // CLI11 reports a mistyped command as a missing one.
    if (name == "zrcomm" && argc > 1 && argv[1][0] != '-') {
      message = std::string("unknown command '") + argv[1] + "'";
    }
    std::cerr << name << ": " << message << " (see '" << name << " --help')\n";
    return zrtool::kExitUsage;
  }

  const std::string name = CommandName(app, argc, argv);
  try {
    return selected();
  } catch (const zrtool::UsageError& error) {
    std::cerr << name << ": " << OneLine(error.what()) << " (see '" << name << " --help')\n";
    return zrtool::kExitUsage;
  } catch (const zrtool::ToolError& error) {
    std::cerr << name << ": " << error.what() << "\n";
  } catch (const std::exception& error) {
    std::cerr << name << ": " << error.what() << "\n";
  }
  return zrtool::kExitFailure;
}
