// How a command ends: its exit status, and the failures that stop it. Every
// room of the tool throws these; main catches them, prints the message and
// exits with the status they stand for.
#ifndef ZRCOMM_TOOLS_ZRCOMM_BASE_ERRORS_H
#define ZRCOMM_TOOLS_ZRCOMM_BASE_ERRORS_H

#include <stdexcept>

namespace zrtool {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the command ran and failed, or refused its input
constexpr int kExitUsage = 2;    // the command line itself is wrong
// An interrupted command exits 128 plus the signal's number, as a shell
// reports it: 130 for Ctrl-C (SIGINT), after printing what it had.
constexpr int kExitSignalBase = 128;

// Ends the running subcommand; main prints the message and exits 1.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command line that is wrong in a way only the command's own checks can
// tell (a --set that names no member, a missing request): main prints it
// with a pointer to --help and exits 2.
class UsageError : public ToolError {
 public:
  using ToolError::ToolError;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_BASE_ERRORS_H
