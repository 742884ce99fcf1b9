// Composing a request with the library, with its refusal turned into a
// message that names the reason.
#ifndef ZRCOMM_TOOLS_ZRCOMM_COMPOSE_H
#define ZRCOMM_TOOLS_ZRCOMM_COMPOSE_H

#include <zrcomm/records.h>

#include <vector>

namespace zrtool {

// The datagram that UDPPacketCompose makes of the request. Throws
// ToolError with the result, its meaning and the library's log lines.
std::vector<unsigned char> ComposeRequest(const ZrCommRequest& request);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_COMPOSE_H
