#include "common/log.h"

#include <syslog.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "zrcomm/log.h"

namespace {

// The destination that a program installed; null for syslog.
struct Destination {
  ZrLogHandler handler = nullptr;
  void* context = nullptr;
};
std::mutex destinationLock;
Destination destination;

// The innermost collector of the calling thread, and how many of its
// collectors hold their lines back from the destination: one thread-local
// object, found once per use, for a collector is made for every datagram
// that the endpoint decodes.
struct ThreadCollectors {
  ZrLogCollector* innermost = nullptr;
  int holding = 0;
};
thread_local ThreadCollectors collectors;

}  // namespace

namespace zrcomm::detail {

void Log(const char* source, int line, const char* function, const char* format, ...) {
  const int saved = errno;
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  const ZrLogLine parts{source, line, function, message};
  ThreadCollectors& here = collectors;
  if (here.innermost != nullptr) here.innermost->Add(parts);
  if (here.holding > 0) {
    errno = saved;
    return;
  }
  Destination to;
  {
    std::lock_guard<std::mutex> hold(destinationLock);
    to = destination;
  }
  if (to.handler != nullptr) {
    to.handler(to.context, parts);
  } else {
    syslog(LOG_ERR, "%s:%d:%s(): %s", source, line, function, message);
  }
  errno = saved;
}

}  // namespace zrcomm::detail

void ZrSetLogHandler(ZrLogHandler handler, void* context) {
  std::lock_guard<std::mutex> hold(destinationLock);
  destination = Destination{handler, handler != nullptr ? context : nullptr};
}

void ZrWriteLog(const ZrLogLine& line) {
  zrcomm::detail::Log(line.source, line.line, line.function, "%s", line.message);
}

ZrLogCollector::ZrLogCollector(Mode mode) : outer_(nullptr), mode_(mode) {
  ThreadCollectors& here = collectors;
  outer_ = here.innermost;
  here.innermost = this;
  if (mode_ == kHold) ++here.holding;
}

ZrLogCollector::~ZrLogCollector() {
  ThreadCollectors& here = collectors;
  here.innermost = outer_;
  if (mode_ == kHold) --here.holding;
}

void ZrLogCollector::Add(const ZrLogLine& line) {
  messages_.emplace_back(line.message);
  if (outer_ != nullptr) outer_->Add(line);
}

std::string ZrLogCollector::Joined() const {
  std::string joined;
  for (const std::string& message : messages_) {
    if (!joined.empty()) joined += "; ";
    joined += message;
  }
  return joined;
}
