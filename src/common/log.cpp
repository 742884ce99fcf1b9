#include "common/log.h"

#include <syslog.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace zrcomm::detail {

void Log(const char* source, int line, const char* function, const char* format, ...) {
  const int saved = errno;
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  syslog(LOG_ERR, "%s:%d:%s(): %s", source, line, function, message);
  errno = saved;
}

}  // namespace zrcomm::detail
