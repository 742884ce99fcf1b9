// The codec's log lines as "Function: message", checked to come from the
// codec's source name.
#ifndef ZRCOMM_TESTS_CODEC_CODEC_LOG_H
#define ZRCOMM_TESTS_CODEC_CODEC_LOG_H

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace codectest {

// Adds a test failure for a line whose source is not "udppacket".
std::vector<std::string> CodecLog(zrtest::LogCapture& log);

}  // namespace codectest

#endif  // ZRCOMM_TESTS_CODEC_CODEC_LOG_H
