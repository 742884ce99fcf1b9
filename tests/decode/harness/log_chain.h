// Checks the chain of messages that one decoder failure logs, innermost
// first, each with the codec's source name and the logging function.
#ifndef ZRCOMM_TESTS_DECODE_HARNESS_LOG_CHAIN_H
#define ZRCOMM_TESTS_DECODE_HARNESS_LOG_CHAIN_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace zrdecode {

struct Logged {
  std::string function;
  std::string message;
};

inline void ExpectLogChain(zrtest::LogCapture& log, const std::vector<Logged>& expected) {
  const std::vector<zrtest::LogLine> lines = log.Lines();
  ASSERT_EQ(lines.size(), expected.size()) << "messages logged: " << lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].source, "udppacket") << lines[i].message;
    EXPECT_EQ(lines[i].function, expected[i].function) << lines[i].message;
    EXPECT_EQ(lines[i].message, expected[i].message);
  }
}

}  // namespace zrdecode

#endif  // ZRCOMM_TESTS_DECODE_HARNESS_LOG_CHAIN_H
