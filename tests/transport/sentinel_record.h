// A record to receive into, for tests that check what a receive leaves in it.
#ifndef ZRCOMM_TESTS_TRANSPORT_SENTINEL_RECORD_H
#define ZRCOMM_TESTS_TRANSPORT_SENTINEL_RECORD_H

#include <zrcomm/records.h>

namespace zrtest {

// A record that no receive could produce by accident: every member, the
// ones that no wire field carries included, is set, and one channel with
// DOInfo entries exists in each map.
ZrCommRequest SentinelRecord();

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_TRANSPORT_SENTINEL_RECORD_H
