// Tests that send, broadcast or bind a device port must never run in the
// machine's own network namespace, where a broadcast leaves the machine.
// ctest starts them in private namespaces; run by hand outside one, they
// refuse before anything is sent.
#ifndef ZRCOMM_TESTS_SUPPORT_PRIVATE_NAMESPACE_H
#define ZRCOMM_TESTS_SUPPORT_PRIVATE_NAMESPACE_H

#include <gtest/gtest.h>

namespace zrtest {

// True when every network interface in sight is loopback or a veth link:
// a namespace that a test made, not the machine's own.
bool InPrivateNetworkNamespace();

// Registered by a test executable's main or a static initialiser: ends the
// run before its first test when it is not in a private namespace.
class PrivateNamespaceGuard : public ::testing::Environment {
 public:
  void SetUp() override;
};

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_SUPPORT_PRIVATE_NAMESPACE_H
