// GoogleTest assertions on whole records: EXPECT_TRUE(SameRequest(e, a))
// fails with the first member that differs, as FirstDifference names it.
#ifndef ZRCOMM_TESTS_SUPPORT_RECORD_ASSERT_H
#define ZRCOMM_TESTS_SUPPORT_RECORD_ASSERT_H

#include <gtest/gtest.h>
#include <zrcomm/records.h>

#include <string>

#include "support/record_members.h"

namespace zrtest {

inline testing::AssertionResult NoDifference(const std::string& difference) {
  if (difference.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << difference;
}

// Equal in every member, every channel of both maps and every DOInfo entry.
inline testing::AssertionResult SameRequest(const ZrCommRequest& expected,
                                            const ZrCommRequest& actual) {
  return NoDifference(FirstDifference(expected, actual));
}

inline testing::AssertionResult SameChannel(const ZrChConf& expected, const ZrChConf& actual) {
  return NoDifference(FirstDifference(expected, actual));
}

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_SUPPORT_RECORD_ASSERT_H
