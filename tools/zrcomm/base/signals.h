// SIGINT and SIGTERM as a request to stop: long-running subcommands finish
// their loop, print what they have, and exit normally.
#ifndef ZRCOMM_TOOLS_ZRCOMM_BASE_SIGNALS_H
#define ZRCOMM_TOOLS_ZRCOMM_BASE_SIGNALS_H

namespace zrtool {

// Installs the handlers without SA_RESTART, so that a wait returns early.
void StopOnSignals();
bool StopRequested();

// What a command that stopped on request exits with: 128 plus the signal,
// or `otherwise` when no signal came.
int ExitStatusAfterStop(int otherwise);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_BASE_SIGNALS_H
