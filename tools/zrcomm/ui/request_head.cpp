/*
 * Checks the head of an HTTP request while it arrives in pieces and refuses it as soon as a limit
 * or a rule is broken. Take collects the bytes and passes each finished line to Line, which moves
 * the state from incomplete to complete or refused. Both of those are final: further calls to Take
 * change nothing. Bytes that came after the head stay in the buffer.
 */
#include "ui/request_head.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace zrtool {

namespace {

bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

RequestHead::State RequestHead::Refuse(int status, std::string reason) {
  status_ = status;
  reason_ = std::move(reason);
  return state_ = State::kRefused;
}

// scanned_ marks where the search for a newline goes on, lineStart_ where the current line began.
// "GET / HT" leaves scanned_ at 8; after "TP/1.1\n" the newline is found at 14 and Line gets 0 to
// 14.
RequestHead::State RequestHead::Take(const char* data, size_t size) {
  if (state_ != State::kIncomplete) return state_;
  bytes_.append(data, size);
  while (state_ == State::kIncomplete) {
    const size_t end = bytes_.find('\n', scanned_);
    if (end == std::string::npos) {
      scanned_ = bytes_.size();
      // An unfinished line is measured too, or a client that never sends a newline could fill the
      // buffer without end.
      const size_t pending = bytes_.size() - lineStart_;
      if (lines_ == 0 && pending > limits_.requestLine) {
        return Refuse(414, "the request line is longer than " +
                               std::to_string(limits_.requestLine) + " bytes");
      }
      if (bytes_.size() > limits_.head) {
        return Refuse(
            431, "the request's head is longer than " + std::to_string(limits_.head) + " bytes");
      }
      return state_;
    }
    scanned_ = end + 1;
    // Measured to the end of the line, not of the buffer, so body bytes that arrive together with
    // the head do not count against it.
    if (lines_ == 0 ? end + 1 - lineStart_ > limits_.requestLine : end + 1 > limits_.head) {
      return lines_ == 0 ? Refuse(414, "the request line is longer than " +
                                           std::to_string(limits_.requestLine) + " bytes")
                         : Refuse(431, "the request's head is longer than " +
                                           std::to_string(limits_.head) + " bytes");
    }
    // The result can be dropped, as Line also stores it in state_, which the loop tests.
    Line(lineStart_, end);
    lineStart_ = end + 1;
  }
  return state_;
}

// One line of the head, from `begin` to the '\n' at `end`.
RequestHead::State RequestHead::Line(size_t begin, size_t end) {
  std::string line = bytes_.substr(begin, end - begin);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const size_t index = lines_++;
  if (index == 0) {
    const size_t first = line.find(' ');
    // Exactly two spaces are accepted: in "GET /a HTTP/1.1" they are at 3 and 6, which makes the
    // target "/a".
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos) {
      return Refuse(400, "the request line is not METHOD TARGET VERSION");
    }
    method_ = line.substr(0, first);
    const std::string target = line.substr(first + 1, second - first - 1);
    const std::string version = line.substr(second + 1);
    if (method_.empty() || !std::all_of(method_.begin(), method_.end(), IsTokenChar)) {
      return Refuse(400, "the request's method is not a name");
    }
    if (target.empty() || target[0] != '/') {
      return Refuse(400, "the request's target is not a path");
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
      return Refuse(505, "only HTTP/1.0 and HTTP/1.1 are served");
    }
    // Without the query, "/live?since=3" gives "/live", the form that GuardedServer compares with
    // its stream path.
    path_ = target.substr(0, target.find('?'));
    return state_;
  }
  if (line.empty()) return state_ = State::kComplete;
  // The request line has index 0, so header n has index n: with a limit of 50 the 51st is refused.
  // The empty line was handled before and does not count.
  if (index > limits_.headers) {
    return Refuse(431,
                  "the request has more than " + std::to_string(limits_.headers) + " header lines");
  }
  const size_t colon = line.find(':');
  if (colon == 0 || colon == std::string::npos ||
      !std::all_of(line.begin(), line.begin() + static_cast<long>(colon), IsTokenChar)) {
    return Refuse(400, "a header line is not NAME: VALUE");
  }
  const std::string name = line.substr(0, colon);
  const std::string value = Trimmed(line.substr(colon + 1));
  // Refused whatever its value, since the body's size is checked here from the Content-Length
  // alone.
  if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
    return Refuse(411, "a request's body must be sent with its Content-Length");
  }
  if (strcasecmp(name.c_str(), "Content-Length") == 0) {
    if (sawLength_) return Refuse(400, "the request has two Content-Length headers");
    sawLength_ = true;
    // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so the conversion
    // below cannot overflow and throw.
    if (value.empty() || value.size() > 19 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return Refuse(400, "the Content-Length is not a number");
    }
    if (std::stoull(value) > limits_.body) {
      return Refuse(413,
                    "a request's body may hold at most " + std::to_string(limits_.body) + " bytes");
    }
  }
  return state_;
}

}  // namespace zrtool
