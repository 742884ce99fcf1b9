// A request described on the command line: a JSON file (or standard input)
// and --set assignments applied after it, shared by send and encode.
#ifndef ZRCOMM_TOOLS_ZRCOMM_RECORDS_REQUEST_INPUT_H
#define ZRCOMM_TOOLS_ZRCOMM_RECORDS_REQUEST_INPUT_H

#include <zrcomm/records.h>

#include <string>
#include <vector>

#include <zrcomm/catalogue.h>

namespace zrtool {

struct RequestInput {
  std::string jsonPath;  // "-" for standard input
  std::vector<std::string> assignments;
};

// Throws ToolError for unreadable or unsuitable input. With `named`, also
// the rows of the request-level members that the input gave a value, each
// once, in the order given.
ZrCommRequest BuildRequest(const RequestInput& input,
                           std::vector<const ZrFieldInfo*>* named = nullptr);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_RECORDS_REQUEST_INPUT_H
