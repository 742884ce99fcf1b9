// The registration of the subcommands with CLI11: each command's Add
// function, the footer every command ends its help with, and, for their
// bodies, the validators (cli/validators.h) and the errors and exit
// statuses (base/errors.h).
#ifndef ZRCOMM_TOOLS_ZRCOMM_CLI_CLI_H
#define ZRCOMM_TOOLS_ZRCOMM_CLI_CLI_H

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "base/errors.h"
#include "cli/validators.h"

namespace zrtool {

// The body of the subcommand that the command line chose.
using Command = std::function<int()>;

void AddDiscoverCommand(CLI::App& app, Command& selected);
void AddListenCommand(CLI::App& app, Command& selected);
void AddSendCommand(CLI::App& app, Command& selected);
void AddDecodeCommand(CLI::App& app, Command& selected);
void AddEncodeCommand(CLI::App& app, Command& selected);
void AddSimulateCommand(CLI::App& app, Command& selected);
void AddWatchCommand(CLI::App& app, Command& selected);
void AddUiCommand(CLI::App& app, Command& selected);
void AddServeCommand(CLI::App& app, Command& selected);
void AddLogCommand(CLI::App& app, Command& selected);
void AddApplyCommand(CLI::App& app, Command& selected);

// Sets a subcommand's footer: its own notes, then the exit statuses.
void SetFooter(CLI::App& command, const std::string& notes);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CLI_CLI_H
