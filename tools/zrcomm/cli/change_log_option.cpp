#include "cli/change_log_option.h"

#include <iostream>

#include "cli/cli.h"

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

std::string ChangeLogPath(const ChangeLogChoice& choice) {
  if (!choice.path.empty()) return choice.path;
  std::string path = ZrDefaultChangeLogPath();
  if (path.empty()) {
    throw ToolError(
        "no place for the change log: neither XDG_STATE_HOME nor HOME is set; name one with "
        "--log FILE, or give --no-log");
  }
  return path;
}

void OpenChangeLog(const ChangeLogChoice& choice, ZrChangeLog& log) {
  if (choice.off) return;
  if (const ZrStatus opened = log.Open(ChangeLogPath(choice)); !opened) {
    throw ToolError(opened.reason +
                    "; nothing was sent (name another with --log FILE, or give "
                    "--no-log to record nothing)");
  }
}

void RecordChange(ZrChangeLog& log, const ZrChangeEntry& entry, const std::string& command) {
  if (const ZrStatus appended = log.Append(entry); !appended) {
    std::cerr << command << ": warning: the change is not recorded: " << appended.reason << "\n";
  }
}

}  // namespace zrtool
