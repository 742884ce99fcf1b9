// Tests that send, broadcast or bind a device port must never run in the
// machine's own network namespace, nor in a container's, where a broadcast
// leaves by a real or virtual link. What is in sight cannot tell those apart
// from a namespace a test made (a container's eth0 is a veth with a default
// route), so the harness that makes the namespace says so: it exports
// ZRTEST_NETNS, the identity of the namespace it made ("net:[4026532...]",
// as /proc/self/ns/net reads), and a guarded test runs only in that one.
// tests/support/netns_run.sh, netns_links_run.sh and scripts/netns_pair.sh's
// in_host set it; run by hand anywhere else, the tests refuse before
// anything is sent.
#ifndef ZRCOMM_TESTS_SUPPORT_PRIVATE_NAMESPACE_H
#define ZRCOMM_TESTS_SUPPORT_PRIVATE_NAMESPACE_H

#include <gtest/gtest.h>

#include <string>

namespace zrtest {

// The environment variable the harness sets.
inline constexpr const char* kNamespaceMarker = "ZRTEST_NETNS";

// Empty when this process runs in the namespace that the harness made for
// it; otherwise why not, in one line.
std::string WhyNotInTestNamespace();

// Registered by a test executable's main or a static initialiser: ends the
// run with status 2, before its first test, unless it runs in the namespace
// that the harness made.
class PrivateNamespaceGuard : public ::testing::Environment {
 public:
  void SetUp() override;
};

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_SUPPORT_PRIVATE_NAMESPACE_H
