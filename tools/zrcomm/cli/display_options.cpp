/*
 * Registers the options that govern how devices are shown and, after the parse, turns the stored
 * flags into a profile and a row format. The Add functions only bind fields of the caller's
 * options, which must live until parsing is done; the other two functions read them afterwards.
 */
#include "cli/display_options.h"

#include "records/record_json.h"

namespace zrtool {

void AddValueOptions(CLI::App& command, DisplayOptions& options) {
  command
      .add_option("--profile", options.profile,
                  "Labels, forms and default columns of members from this file (default: "
                  "$ZRCOMM_PROFILE, else ~/.config/zrcomm/profile, else the shipped default)")
      ->type_name("FILE");
  command.add_flag("--hex", options.hex,
                   "Show addresses, netmasks and identities as the raw hex they travel as");
}

void AddDeviceListOptions(CLI::App& command, DisplayOptions& options) {
  AddValueOptions(command, options);
  CLI::Option* json = command.add_flag(
      "-j,--json", options.json,
      "One JSON object per device and line: {\"addresses\": [...], \"record\": {...}}");
  // The parser refuses --json together with --tsv, so a parsed command line asks for one format at
  // most.
  command.add_flag("--tsv", options.tabs, "Tab-separated columns, for cut and awk")->excludes(json);
  command
      .add_option("--columns", options.columns,
                  "Comma-separated columns: address, interface, and labels or member names "
                  "(identity,name,field15)")
      ->type_name("LIST");
  command.add_flag("--wide", options.wide,
                   "Every member of the information body as a column (with --columns, those), and "
                   "texts whole instead of cut to fit the terminal");
  command.add_flag("--no-header", options.noHeader, "No heading line above the rows");
}

// Needs the parsed options, since before the parse both fields still hold their defaults.
Profile ApplyValueOptions(const DisplayOptions& options) {
  ShowRawHex(options.hex);
  return LoadProfile(options.profile);
}

// JSON is tested first, so it would win if a caller set both flags itself; with neither set, rows
// form a table.
RowFormat FormatOf(const DisplayOptions& options) {
  if (options.json) return RowFormat::kJson;
  return options.tabs ? RowFormat::kTabs : RowFormat::kTable;
}

}  // namespace zrtool
