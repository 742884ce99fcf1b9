// Composing a request with the library, with its refusal turned into a
// message that gives the library's reason and names the texts too long for
// one field.
#ifndef ZRCOMM_TOOLS_ZRCOMM_RECORDS_COMPOSE_H
#define ZRCOMM_TOOLS_ZRCOMM_RECORDS_COMPOSE_H

#include <zrcomm/records.h>

#include <vector>

namespace zrtool {

// The datagram that ZrComposeDatagram makes of the request. Throws
// ToolError with the library's reason when it refuses.
std::vector<unsigned char> ComposeRequest(const ZrCommRequest& request);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_RECORDS_COMPOSE_H
