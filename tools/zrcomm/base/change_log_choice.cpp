/*
 * Settles which file records the changes, opens it and appends to it. A failure while choosing or
 * opening throws, whereas a failed append only warns.
 */
#include "base/change_log_choice.h"

#include <iostream>

#include "base/errors.h"

namespace zrtool {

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
  // Returns before ChangeLogPath is asked, so --no-log works even when neither XDG_STATE_HOME nor
  // HOME is set.
  if (choice.off) return;
  if (const ZrStatus opened = log.Open(ChangeLogPath(choice)); !opened) {
    throw ToolError(opened.reason +
                    "; nothing was sent (name another with --log FILE, or give "
                    "--no-log to record nothing)");
  }
}

void RecordChange(ZrChangeLog& log, const ZrChangeEntry& entry, const std::string& command) {
  // Nothing is thrown here, so the caller carries on after a failed append.
  if (const ZrStatus appended = log.Append(entry); !appended) {
    std::cerr << command << ": warning: the change is not recorded: " << appended.reason << "\n";
  }
}

}  // namespace zrtool
