// Ports and waits shared by the transport tests.
#ifndef ZRCOMM_TESTS_TRANSPORT_TRANSPORT_CONSTANTS_H
#define ZRCOMM_TESTS_TRANSPORT_TRANSPORT_CONSTANTS_H

#include <cstdint>

namespace zrtest {

// Where the host receives replies in these tests; any free port would do.
constexpr uint16_t kHostPort = 20001;

// Loopback delivers a datagram before sendto returns, so a wait for one that
// was sent never needs long; this only bounds a test that is failing.
constexpr int kArrivalWaitMs = 2000;

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_TRANSPORT_TRANSPORT_CONSTANTS_H
