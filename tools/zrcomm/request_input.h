// A request described on the command line: a JSON file (or standard input)
// and --set assignments applied after it, shared by send and encode.
#ifndef ZRCOMM_TOOLS_ZRCOMM_REQUEST_INPUT_H
#define ZRCOMM_TOOLS_ZRCOMM_REQUEST_INPUT_H

#include <zrcomm/records.h>

#include <string>
#include <vector>

#include "cli.h"

namespace zrtool {

struct RequestInput {
  std::string jsonPath;  // "-" for standard input
  std::vector<std::string> assignments;
};

void AddRequestOptions(CLI::App& command, RequestInput& input);

// Throws ToolError for unreadable or unsuitable input.
ZrCommRequest BuildRequest(const RequestInput& input);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_REQUEST_INPUT_H
