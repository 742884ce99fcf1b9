/*
 * Ends a command's help with the caller's notes, a blank line and the shared exit statuses, handed
 * to CLI11 unwrapped.
 */
#include "cli/cli.h"

namespace zrtool {

namespace {

constexpr const char* kExitStatuses =
    "Exit status: 0 on success, 1 when the command fails at run time, 2 for a wrong command "
    "line, 130 when interrupted with Ctrl-C.";

}  // namespace

void SetFooter(CLI::App& command, const std::string& notes) {
  command.footer(notes + "\n\n" + kExitStatuses);
}

}  // namespace zrtool
