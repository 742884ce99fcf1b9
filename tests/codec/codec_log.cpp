/*
 * Checks each captured line's source and line number, then joins function and message; a failed
 * check still keeps the line.
 */
#include "codec_log.h"

#include <gtest/gtest.h>

namespace codectest {

std::vector<std::string> CodecLog(zrtest::LogCapture& log) {
  std::vector<std::string> lines;
  for (const zrtest::LogLine& line : log.Lines()) {
    EXPECT_EQ(line.source, "udppacket") << line.message;
    EXPECT_GT(line.line, 0) << line.message;
    lines.push_back(line.function + ": " + line.message);
  }
  return lines;
}

}  // namespace codectest
