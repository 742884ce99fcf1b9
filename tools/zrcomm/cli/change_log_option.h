// --log FILE and --no-log, for the commands that change devices (send,
// apply, ui): where each change is recorded (base/change_log_choice.h).
#ifndef ZRCOMM_TOOLS_ZRCOMM_CLI_CHANGE_LOG_OPTION_H
#define ZRCOMM_TOOLS_ZRCOMM_CLI_CHANGE_LOG_OPTION_H

#include <CLI/CLI.hpp>

#include "base/change_log_choice.h"

namespace zrtool {

void AddChangeLogOptions(CLI::App& command, ChangeLogChoice& choice);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CLI_CHANGE_LOG_OPTION_H
