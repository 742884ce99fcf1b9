// The options that choose how devices and members are shown, shared by the
// commands that print them: the profile, --hex, and for lists of devices
// the columns and the output format.
#ifndef ZRCOMM_TOOLS_ZRCOMM_CLI_DISPLAY_OPTIONS_H
#define ZRCOMM_TOOLS_ZRCOMM_CLI_DISPLAY_OPTIONS_H

#include <CLI/CLI.hpp>
#include <string>

#include "display/device_rows.h"
#include "profile/profile.h"

namespace zrtool {

struct DisplayOptions {
  std::string profile;
  bool hex = false;
  // Lists of devices only.
  std::string columns;
  bool wide = false;
  bool noHeader = false;
  bool tabs = false;
  bool json = false;
};

// --profile and --hex.
void AddValueOptions(CLI::App& command, DisplayOptions& options);
// Those, --json, --tsv, --columns, --wide and --no-header.
void AddDeviceListOptions(CLI::App& command, DisplayOptions& options);

// Applies --hex and reads the profile; call before anything is printed.
Profile ApplyValueOptions(const DisplayOptions& options);

RowFormat FormatOf(const DisplayOptions& options);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CLI_DISPLAY_OPTIONS_H
