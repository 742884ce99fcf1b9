// Where the commands that change devices (send, apply, ui) record each
// change: the default change log, a file named, or nowhere.
#ifndef ZRCOMM_TOOLS_ZRCOMM_BASE_CHANGE_LOG_CHOICE_H
#define ZRCOMM_TOOLS_ZRCOMM_BASE_CHANGE_LOG_CHOICE_H

#include <zrcomm/change_log.h>

#include <string>

namespace zrtool {

struct ChangeLogChoice {
  std::string path;  // empty: the default
  bool off = false;
};

// The file the choice names: --log FILE, else the default path. Throws
// ToolError when there is none (neither XDG_STATE_HOME nor HOME is set).
std::string ChangeLogPath(const ChangeLogChoice& choice);

// Opens the chosen log, before anything is sent; with --no-log leaves it
// closed. Throws ToolError naming the file when it cannot be opened, so
// that no change goes unrecorded.
void OpenChangeLog(const ChangeLogChoice& choice, ZrChangeLog& log);

// Appends an entry; a failure is a warning on standard error, since the
// change it records has happened already.
void RecordChange(ZrChangeLog& log, const ZrChangeEntry& entry, const std::string& command);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_BASE_CHANGE_LOG_CHOICE_H
