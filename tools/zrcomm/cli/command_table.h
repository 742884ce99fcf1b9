// The tool's command line as one table: its description, its footer,
// --version, and the commands in the order --help lists them. main parses
// with it, and the manual pages and the shell completion are generated
// from it, so a command added here is documented and completed as it is.
#ifndef ZRCOMM_TOOLS_ZRCOMM_CLI_COMMAND_TABLE_H
#define ZRCOMM_TOOLS_ZRCOMM_CLI_COMMAND_TABLE_H

#include <CLI/CLI.hpp>
#include <cstddef>

#include "cli/cli.h"

namespace zrtool {

// Fills `app` (made as CLI::App{"", "zrcomm"}); its help is wrapped at
// helpWidth columns. The command that the parse selects is put in
// `selected`.
void BuildCommandLine(CLI::App& app, Command& selected, size_t helpWidth);

// The version that --version prints, for the tool and each command.
const char* ToolVersion();

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CLI_COMMAND_TABLE_H
