/*
 * Binds both options to the caller's choice, which CLI11 fills while parsing, so the choice must
 * outlive the parse. Giving both is a usage error.
 */
#include "cli/change_log_option.h"

namespace zrtool {

void AddChangeLogOptions(CLI::App& command, ChangeLogChoice& choice) {
  CLI::Option* file =
      command
          .add_option("--log", choice.path,
                      "Append each change to this change log (JSON lines) instead of "
                      "$XDG_STATE_HOME/zrcomm/changes.jsonl")
          ->type_name("FILE");
  command.add_flag("--no-log", choice.off, "Record no change in any change log")->excludes(file);
}

}  // namespace zrtool
