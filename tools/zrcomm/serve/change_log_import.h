// Brings the configurations that the tool, the page and host programs
// wrote to a change log (JSON lines, one object per attempt) into the
// inventory, from where the last import stopped.
#ifndef ZRCOMM_TOOLS_ZRCOMM_SERVE_CHANGE_LOG_IMPORT_H
#define ZRCOMM_TOOLS_ZRCOMM_SERVE_CHANGE_LOG_IMPORT_H

#include <string>

#include "serve/inventory.h"

namespace zrtool {

struct ImportResult {
  int imported = 0;    // entries new to the inventory
  int unreadable = 0;  // lines that are no change-log entry, skipped
};

// Reads the whole lines added to `path` since the last import (from the
// start when the file was replaced or cut). A missing file imports nothing.
ImportResult ImportChangeLog(Inventory& inventory, const std::string& path);

// The user's own change log: $XDG_STATE_HOME/zrcomm/changes.jsonl, or
// under $HOME/.local/state; empty when neither is set.
std::string UserChangeLogPath();

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_SERVE_CHANGE_LOG_IMPORT_H
