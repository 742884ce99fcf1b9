// Shell completion written from the command table: the commands, each
// command's options, file names for the options that take a file and the
// host's interface names for those that take an interface.
#ifndef ZRCOMM_TOOLS_ZRCOMM_MANUAL_COMPLETION_H
#define ZRCOMM_TOOLS_ZRCOMM_MANUAL_COMPLETION_H

#include <CLI/CLI.hpp>
#include <string>

namespace zrtool {

// A bash script that defines _zrcomm and registers it for zrcomm.
std::string BashCompletion(const CLI::App& tool);
// A zsh completion function file (#compdef zrcomm).
std::string ZshCompletion(const CLI::App& tool);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_MANUAL_COMPLETION_H
