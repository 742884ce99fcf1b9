// What the manual pages and the shell completion say of a command's
// options, read from the command table as CLI11 holds it.
#ifndef ZRCOMM_TOOLS_ZRCOMM_MANUAL_OPTION_FACTS_H
#define ZRCOMM_TOOLS_ZRCOMM_MANUAL_OPTION_FACTS_H

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace zrtool {

// How a shell completes an option's value.
enum class ValueKind { kNone, kAny, kFile, kInterface };

struct OptionFacts {
  std::vector<std::string> names;  // "-p", "--port"; empty for a positional
  std::string positional;          // the positional's name
  std::string valueName;           // "INT", "FILE", "N"; empty for a flag
  std::string valueRule;           // what CLI11 checks of it: "INT in [1 - 65535]"
  std::string defaultValue;
  std::string description;
  std::vector<std::string> excludes;
  bool repeatable = false;
  ValueKind kind = ValueKind::kNone;
};

// The command's options in the order --help lists them, --help and
// --version included.
std::vector<OptionFacts> OptionsOf(const CLI::App& command);

// The tool's commands, in the order --help lists them.
std::vector<const CLI::App*> CommandsOf(const CLI::App& tool);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_MANUAL_OPTION_FACTS_H
