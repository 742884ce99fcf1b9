// The library tells why it failed only through the system log. The tool
// opens the log with LOG_PERROR, so that every message is also written to
// standard error; a capture points standard error at a memory file for a
// moment, and the messages it collects become the reasons that the tool
// prints next to a refused datagram or request.
#ifndef ZRCOMM_TOOLS_ZRCOMM_LIBRARY_LOG_H
#define ZRCOMM_TOOLS_ZRCOMM_LIBRARY_LOG_H

#include <string>
#include <vector>

namespace zrtool {

// Once, before the library is used.
void OpenLibraryLog();

// Collects what the library logs between construction and Stop (or the
// destructor). Captures do not nest.
class LibraryLogCapture {
 public:
  LibraryLogCapture();
  ~LibraryLogCapture();
  LibraryLogCapture(const LibraryLogCapture&) = delete;
  LibraryLogCapture& operator=(const LibraryLogCapture&) = delete;

  // Restores standard error and returns the captured lines, each as
  // "source:line:function(): message".
  std::vector<std::string> Stop();

 private:
  int savedStderr_ = -1;
};

// The message of a captured line without its "source:line:function(): ".
std::string MessageOf(const std::string& line);

// The messages of several lines, innermost first, joined for one line.
std::string JoinMessages(const std::vector<std::string>& lines);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_LIBRARY_LOG_H
