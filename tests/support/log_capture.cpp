/*
 * Points the process's standard error at a temporary file and parses what syslog echoes there. The
 * constructor saves the old descriptor and the destructor puts it back, so everything written to
 * standard error in between lands in the file. Reading starts from the beginning each time and
 * consumes nothing; only clearing discards messages.
 */
#include "support/log_capture.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace zrtest {

namespace {
constexpr const char* kIdent = "zrcomm-test";
}  // namespace

LogCapture::LogCapture() {
  openlog(kIdent, LOG_PERROR, LOG_USER);
  std::fflush(stderr);
  savedStderr_ = dup(STDERR_FILENO);
  char path[] = "/tmp/zrcomm-log-XXXXXX";
  captureFd_ = mkstemp(path);
  if (captureFd_ < 0 || savedStderr_ < 0) std::abort();
  // The file has no name from here on and lasts as long as its descriptors.
  unlink(path);
  dup2(captureFd_, STDERR_FILENO);
}

LogCapture::~LogCapture() {
  std::fflush(stderr);
  dup2(savedStderr_, STDERR_FILENO);
  close(savedStderr_);
  close(captureFd_);
  closelog();
}

void LogCapture::Clear() {
  std::fflush(stderr);
  if (ftruncate(captureFd_, 0) != 0) std::abort();
  // Standard error shares this offset, so without the rewind the next message would land after a
  // gap of zero bytes.
  lseek(captureFd_, 0, SEEK_SET);
}

std::vector<LogLine> LogCapture::Lines() {
  std::fflush(stderr);
  std::string text;
  char chunk[4096];
  for (off_t offset = 0;;) {
    // Reading at an explicit offset leaves the shared one alone, so later messages still go to the
    // end.
    const ssize_t n = pread(captureFd_, chunk, sizeof chunk, offset);
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
    offset += n;
  }
  std::vector<LogLine> lines;
  std::istringstream in(text);
  const std::string ident = std::string(kIdent) + ": ";
  for (std::string raw; std::getline(in, raw);) {
    if (raw.rfind(ident, 0) != 0) continue;  // not a log line
    raw.erase(0, ident.size());
    LogLine line;
    const size_t c1 = raw.find(':');
    const size_t c2 = raw.find(':', c1 + 1);
    const size_t end = raw.find("(): ", c2 + 1);
    if (c1 == std::string::npos || c2 == std::string::npos || end == std::string::npos) {
      line.message = raw;
    } else {
      line.source = raw.substr(0, c1);
      line.line = std::atoi(raw.substr(c1 + 1, c2 - c1 - 1).c_str());
      line.function = raw.substr(c2 + 1, end - c2 - 1);
      line.message = raw.substr(end + 4);
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> LogCapture::Messages() {
  std::vector<std::string> messages;
  for (const LogLine& line : Lines()) messages.push_back(line.message);
  return messages;
}

}  // namespace zrtest
