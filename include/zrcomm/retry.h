// libzrcomm-discovery.
//
// When a request is sent again: after growing intervals, each scaled by a
// random factor, so that hosts that start together do not keep colliding.
#ifndef ZRCOMM_RETRY_H
#define ZRCOMM_RETRY_H

#include <cstdint>
#include <vector>

#include "zrcomm/export.h"
#include "zrcomm/status.h"

struct ZrRetryPolicy {
  int retries = 2;       // sends after the first, 0 to 100
  int firstMs = 250;     // interval before the first retry, 1 to 600000
  double growth = 2.0;   // each interval is this times the one before, 1 to 16
  double jitter = 0.25;  // each interval is scaled by 1 +- up to this, 0 to 0.9
};

ZRCOMM_API ZrStatus ZrCheckRetryPolicy(const ZrRetryPolicy& policy);

// Milliseconds from the start of each send: 0, then one per retry, in
// increasing order, leaving out those at or after deadlineMs. The same seed
// gives the same times.
ZRCOMM_API std::vector<int> ZrRetryTimes(const ZrRetryPolicy& policy, int deadlineMs,
                                         uint64_t seed);

#endif  // ZRCOMM_RETRY_H
