// The fuzz targets are the host here: they keep the library's error
// messages, one per refused input, out of the system log.
#ifndef ZRCOMM_FUZZ_QUIET_LOG_H
#define ZRCOMM_FUZZ_QUIET_LOG_H

#include <syslog.h>

inline void QuietLog() {
  setlogmask(LOG_MASK(LOG_EMERG));
}

#endif  // ZRCOMM_FUZZ_QUIET_LOG_H
