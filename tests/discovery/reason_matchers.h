// Matchers for the reasons that the layer gives: a bad value must be named
// as itself, not found inside another number ("0" in "1024").
#ifndef ZRCOMM_TESTS_DISCOVERY_REASON_MATCHERS_H
#define ZRCOMM_TESTS_DISCOVERY_REASON_MATCHERS_H

#include <gmock/gmock.h>

#include <string>

namespace zrtest {

// A text that holds `number` with no digit (or minus sign) right before or
// after it.
inline ::testing::Matcher<const std::string&> NamesNumber(const std::string& number) {
  return ::testing::ContainsRegex("(^|[^0-9-])" + number + "([^0-9]|$)");
}
inline ::testing::Matcher<const std::string&> NamesNumber(long long number) {
  return NamesNumber(std::to_string(number));
}

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_DISCOVERY_REASON_MATCHERS_H
