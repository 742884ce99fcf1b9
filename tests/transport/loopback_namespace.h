// Every transport test binds port 19999 or broadcasts, so it runs only in a
// private network namespace that holds nothing but loopback (ctest wraps each
// case in one): there a broadcast cannot leave the machine, and cases that run
// in parallel never share a port. Run directly, the tests refuse to start.
#ifndef ZRCOMM_TESTS_TRANSPORT_LOOPBACK_NAMESPACE_H
#define ZRCOMM_TESTS_TRANSPORT_LOOPBACK_NAMESPACE_H

#include <gtest/gtest.h>

namespace zrtest {

// True when loopback is the only network interface in sight.
bool OnlyLoopbackInterfaces();

class LoopbackNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OnlyLoopbackInterfaces())
        << "run this test in a private network namespace (tests/support/netns_run.sh)";
  }
};

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_TRANSPORT_LOOPBACK_NAMESPACE_H
