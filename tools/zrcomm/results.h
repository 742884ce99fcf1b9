// What the packet classes' result codes mean, in words, for messages.
#ifndef ZRCOMM_TOOLS_ZRCOMM_RESULTS_H
#define ZRCOMM_TOOLS_ZRCOMM_RESULTS_H

#include <cstdint>
#include <string>

namespace zrtool {

// "kErrField (6)"
std::string ResultName(int32_t code);

// Why UDPUnpacketParse refused a datagram of the given request type.
std::string ParseFailureReason(int32_t code, int32_t type);

// Why UDPPacketCompose refused a request.
std::string ComposeFailureReason(int32_t code, int32_t type);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_RESULTS_H
