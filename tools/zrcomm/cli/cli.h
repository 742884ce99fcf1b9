// What every subcommand shares: exit codes, the failures that end a
// subcommand, the registration of the subcommands with CLI11 and the
// validators that turn bad input into a usage error before anything is sent.
#ifndef ZRCOMM_TOOLS_ZRCOMM_CLI_CLI_H
#define ZRCOMM_TOOLS_ZRCOMM_CLI_CLI_H

#include <CLI/CLI.hpp>
#include <functional>
#include <stdexcept>
#include <string>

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

// Dotted-quad IPv4 text, as the discovery layer parses it.
extern const CLI::Validator kIPv4Address;

// An interface name or one of the host's addresses, on an interface that
// is up: checked against the host's interfaces while the command line is
// read, so that a wrong name is a usage error and nothing is sent.
extern const CLI::Validator kInterfaceName;

// Seconds greater than zero, at most an hour.
extern const CLI::Validator kPositiveSeconds;

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CLI_CLI_H
