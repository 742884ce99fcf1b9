// Whole-record comparison for the transport tests: every member that a wire
// field carries (found through the field catalogue), in the record and in
// each channel of both maps, plus the members that no field carries but a
// receive must keep or replace.
#ifndef ZRCOMM_TESTS_TRANSPORT_RECORD_COMPARE_H
#define ZRCOMM_TESTS_TRANSPORT_RECORD_COMPARE_H

#include <gtest/gtest.h>
#include <zrcomm/records.h>

namespace zrtest {

// Success, or the name of the first member in which the records differ.
::testing::AssertionResult SameRecord(const ZrCommRequest& actual, const ZrCommRequest& expected);

// A record that no receive could produce by accident: every member that a
// wire field carries is set, one channel exists in each map.
ZrCommRequest SentinelRecord();

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_TRANSPORT_RECORD_COMPARE_H
