// SIGINT and SIGTERM as a request to stop: long-running subcommands finish
// their loop, print what they have, and exit normally.
#ifndef ZRCOMM_TOOLS_ZRCOMM_CLI_SIGNALS_H
#define ZRCOMM_TOOLS_ZRCOMM_CLI_SIGNALS_H

namespace zrtool {

// Installs the handlers without SA_RESTART, so that a wait returns early.
void StopOnSignals();
bool StopRequested();

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CLI_SIGNALS_H
