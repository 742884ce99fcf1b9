// libzrcomm-discovery.
//
// When a request is sent again: after growing intervals, each scaled by a
// random factor, so that hosts that start together do not keep colliding.
#ifndef ZRCOMM_RETRY_H
#define ZRCOMM_RETRY_H

#include <cstdint>
#include <vector>

#include "zrcomm/export.h"
#include "zrcomm/limits.h"
#include "zrcomm/status.h"

// Each member within its range of zrcomm/limits.h.
struct ZrRetryPolicy {
  int retries = 2;       // sends after the first, kZrRetries
  int firstMs = 250;     // interval before the first retry, kZrRetryFirstMs
  double growth = 2.0;   // each interval is this times the one before, kZrRetryGrowth
  double jitter = 0.25;  // each interval is scaled by 1 +- up to this, kZrRetryJitter
};

ZRCOMM_API ZrStatus ZrCheckRetryPolicy(const ZrRetryPolicy& policy);

// Milliseconds from the start of each send: 0, then one per retry, in
// increasing order, leaving out those at or after deadlineMs. The same seed
// gives the same times.
ZRCOMM_API std::vector<int> ZrRetryTimes(const ZrRetryPolicy& policy, int deadlineMs,
                                         uint64_t seed);

#endif  // ZRCOMM_RETRY_H
