// Member-by-member comparison of records, naming the first difference, so
// that a failed round trip says which member went wrong.
#ifndef ZRCOMM_TESTS_DECODE_HARNESS_RECORD_COMPARE_H
#define ZRCOMM_TESTS_DECODE_HARNESS_RECORD_COMPARE_H

#include <string>

#include "zrcomm/records.h"

namespace zrdecode {

// "" when every member (all bytes of every array, both channel maps with
// every channel and DOInfo entry) is equal; otherwise the first member
// that differs, with both values.
std::string FirstDifference(const ZrCommRequest& expected, const ZrCommRequest& actual);
std::string FirstDifference(const ZrChConf& expected, const ZrChConf& actual);

}  // namespace zrdecode

#endif  // ZRCOMM_TESTS_DECODE_HARNESS_RECORD_COMPARE_H
