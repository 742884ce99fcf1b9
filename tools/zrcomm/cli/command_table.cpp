/*
 * Assembles the whole command line on the caller's app: formatter first, then the texts, then each
 * command's own registration, and last a version flag on every command. Parsing happens elsewhere
 * and leaves the chosen body in the same selected object that is handed to each registration.
 */
#include "cli/command_table.h"

#include <memory>

#include "cli/help_format.h"

namespace zrtool {

namespace {

constexpr const char* kDescription =
    "Discover, configure and simulate devices, or do it from a local web page, that speak the "
    "zrcomm protocol over UDP/IPv4.";
constexpr const char* kFooter =
    "Exit status: 0 on success; 1 when a command fails at run time (for decode, when the library "
    "refuses a datagram; for discover --expect N or --to, when fewer devices answered than were "
    "asked for); 2 for a wrong command line, a bad --set included; 130 when interrupted with "
    "Ctrl-C, after printing what was found.\n\n"
    "Run 'zrcomm COMMAND --help' for the options of a command.";
constexpr const char* kVersionHelp = "Print the version and exit";

// The commands, in the order --help lists them.
using AddCommand = void (*)(CLI::App&, Command&);
constexpr AddCommand kCommands[] = {
    AddDiscoverCommand, AddWatchCommand,  AddListenCommand, AddSendCommand,
    AddApplyCommand,    AddDecodeCommand, AddEncodeCommand, AddSimulateCommand,
    AddUiCommand,       AddServeCommand,  AddLogCommand,
};

}  // namespace

const char* ToolVersion() {
  return ZRCOMM_VERSION;
}

void BuildCommandLine(CLI::App& app, Command& selected, size_t helpWidth) {
  // Before the commands, which take their parent's formatter.
  app.formatter(std::make_shared<WrappingFormatter>(helpWidth));
  app.description(kDescription);
  app.set_version_flag("--version", ToolVersion(), kVersionHelp);
  // Exactly one command must be given; none or two is a parse error.
  app.require_subcommand(1);
  app.footer(kFooter);
  for (AddCommand add : kCommands) add(app, selected);
  // The filter that accepts everything makes CLI11 return the registered commands. Without a
  // filter it returns those already parsed, which are none at this point, and no command would get
  // the flag.
  for (CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    command->set_version_flag("--version", ToolVersion(), kVersionHelp);
  }
}

}  // namespace zrtool
