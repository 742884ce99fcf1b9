// The head of an HTTP request (request line and headers) as it arrives, held
// to limits before anything else looks at it: a request line, a head and a
// count of header lines of bounded size, and a body that is declared by
// Content-Length and small enough, refused before any of it is read.
#ifndef ZRCOMM_TOOLS_ZRCOMM_UI_REQUEST_HEAD_H
#define ZRCOMM_TOOLS_ZRCOMM_UI_REQUEST_HEAD_H

#include <cstddef>
#include <string>

namespace zrtool {

struct HeadLimits {
  size_t requestLine = 4096;  // bytes, the line ending included
  size_t head = 16384;        // bytes of the request line and every header line
  size_t headers = 64;        // header lines
  size_t body = 65536;        // bytes of a request's body
};

class RequestHead {
 public:
  enum class State { kIncomplete, kComplete, kRefused };

  explicit RequestHead(HeadLimits limits) : limits_(limits) {}

  // Takes bytes as they arrive; what follows the head stays in Bytes().
  // Once complete or refused, more bytes change nothing.
  State Take(const char* data, size_t size);
  State Current() const { return state_; }

  // Everything taken: the head, then what came of the body.
  const std::string& Bytes() const { return bytes_; }
  const std::string& Method() const { return method_; }
  const std::string& Path() const { return path_; }  // the target without its query
  // When refused: the status to answer with, and why.
  int Status() const { return status_; }
  const std::string& Reason() const { return reason_; }

 private:
  State Refuse(int status, std::string reason);
  State Line(size_t begin, size_t end);

  HeadLimits limits_;
  State state_ = State::kIncomplete;
  std::string bytes_;
  size_t scanned_ = 0;    // bytes looked at for line ends
  size_t lineStart_ = 0;  // where the line being received starts
  size_t lines_ = 0;      // lines ended, the request line included
  bool sawLength_ = false;
  std::string method_;
  std::string path_;
  int status_ = 0;
  std::string reason_;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UI_REQUEST_HEAD_H
