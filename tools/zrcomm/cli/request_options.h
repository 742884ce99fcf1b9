// -j/--json and -s/--set, for the commands that take a request (send and
// encode); records/request_input.h builds the request from them.
#ifndef ZRCOMM_TOOLS_ZRCOMM_CLI_REQUEST_OPTIONS_H
#define ZRCOMM_TOOLS_ZRCOMM_CLI_REQUEST_OPTIONS_H

#include <CLI/CLI.hpp>

#include "records/request_input.h"

namespace zrtool {

void AddRequestOptions(CLI::App& command, RequestInput& input);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CLI_REQUEST_OPTIONS_H
