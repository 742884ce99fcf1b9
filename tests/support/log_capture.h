// Captures what the library logs: the log is opened with LOG_PERROR, so
// syslog also writes every message to standard error, which this fixture
// redirects into a temporary file while it is alive.
#ifndef ZRCOMM_TESTS_SUPPORT_LOG_CAPTURE_H
#define ZRCOMM_TESTS_SUPPORT_LOG_CAPTURE_H

#include <string>
#include <vector>

namespace zrtest {

// One message of the library, split at its "source:line:function(): " prefix.
struct LogLine {
  std::string source;
  int line = 0;
  std::string function;
  std::string message;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every message logged since construction (or the last Clear), in order.
  std::vector<LogLine> Lines();
  // Just the messages, without their prefixes.
  std::vector<std::string> Messages();
  void Clear();

 private:
  int savedStderr_;
  int captureFd_;
};

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_SUPPORT_LOG_CAPTURE_H
