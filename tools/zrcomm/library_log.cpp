/*
 * Captures the library's messages by pointing the standard error descriptor at a memory file and
 * reading that file back. OpenLibraryLog has to come first, since syslog copies messages to
 * standard error only under LOG_PERROR. The constructor empties the file and swaps the descriptor;
 * Stop swaps it back and splits the text into lines, which MessageOf and JoinMessages shorten for
 * display.
 */
#include "library_log.h"

#include <sys/mman.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace zrtool {

namespace {

constexpr const char* kIdent = "zrcomm";

// One memory file serves every capture of the process.
int CaptureFile() {
  static const int fd = memfd_create("zrcomm-library-log", MFD_CLOEXEC);
  return fd;
}

}  // namespace

void OpenLibraryLog() {
  openlog(kIdent, LOG_PERROR, LOG_USER);
}

LibraryLogCapture::LibraryLogCapture() {
  const int file = CaptureFile();
  if (file < 0) return;  // messages then reach standard error directly
  // Text still buffered belongs to the real standard error and must leave before the swap.
  std::fflush(stderr);
  // Truncating does not move the file offset; without the rewind the next message would follow a
  // gap of zero bytes.
  if (ftruncate(file, 0) != 0 || lseek(file, 0, SEEK_SET) != 0) return;
  savedStderr_ = dup(STDERR_FILENO);
  if (savedStderr_ >= 0 && dup2(file, STDERR_FILENO) < 0) {
    close(savedStderr_);
    savedStderr_ = -1;
  }
}

LibraryLogCapture::~LibraryLogCapture() {
  Stop();
}

std::vector<std::string> LibraryLogCapture::Stop() {
  std::vector<std::string> lines;
  // Negative means that no capture is running, which also lets the destructor follow an explicit
  // Stop without effect.
  if (savedStderr_ < 0) return lines;
  dup2(savedStderr_, STDERR_FILENO);
  close(savedStderr_);
  savedStderr_ = -1;

  const int file = CaptureFile();
  const off_t size = lseek(file, 0, SEEK_END);
  if (size <= 0) return lines;
  std::string text(static_cast<size_t>(size), '\0');
  if (pread(file, text.data(), text.size(), 0) != size) return lines;
  std::istringstream stream(text);
  const std::string prefix = std::string(kIdent) + ": ";
  for (std::string line; std::getline(stream, line);) {
    if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string MessageOf(const std::string& line) {
  // The 4 is the length of the separator: "a.cpp:12:Send(): no route" becomes "no route". A line
  // without it is returned whole.
  const size_t end = line.find("(): ");
  return end == std::string::npos ? line : line.substr(end + 4);
}

std::string JoinMessages(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    if (!joined.empty()) joined += " / ";
    joined += MessageOf(line);
  }
  return joined;
}

}  // namespace zrtool
