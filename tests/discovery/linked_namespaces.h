// The tests that broadcast over real links run in a host namespace joined by
// two veth links to a device namespace (tests/support/netns_links_run.sh
// makes both). The fake devices live in the device namespace: a thread
// joins it with setns, since a network namespace belongs to each thread,
// and the sockets it opens there stay there. Run any other way, the tests
// refuse to start, so that no broadcast can leave the machine.
#ifndef ZRCOMM_TESTS_DISCOVERY_LINKED_NAMESPACES_H
#define ZRCOMM_TESTS_DISCOVERY_LINKED_NAMESPACES_H

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <zrcomm/endpoint.h>

#include <functional>
#include <set>
#include <string>
#include <thread>

namespace zrtest {

// One veth link as the wrapper makes it: the interface and address on each
// side, and the subnet's broadcast address.
struct Link {
  const char* hostInterface;
  const char* hostAddress;
  const char* deviceInterface;
  const char* broadcast;
};
inline constexpr Link kFirstLink{"zhost", "198.18.0.1", "zsim", "198.18.255.255"};
inline constexpr Link kSecondLink{"zhost2", "198.19.0.1", "zsim2", "198.19.255.255"};

// The n-th address (from 1) of 198.18.1.0/24, which is all local to the
// device namespace and reached by the first link.
in_addr DeviceAddress(int n);
in_addr Address(const char* text);

// The names of the network interfaces that the calling thread sees.
std::set<std::string> InterfaceNames();

// A thread that joins the device namespace before it does its work, and is
// joined when it is destroyed.
class DeviceThread {
 public:
  explicit DeviceThread(std::function<void()> work);
  ~DeviceThread();
  DeviceThread(const DeviceThread&) = delete;
  DeviceThread& operator=(const DeviceThread&) = delete;
  void Join();

 private:
  std::thread thread_;
};

// Does `work` in the device namespace and waits for it; false when the
// namespace could not be joined (and `work` was not done).
bool InDeviceNamespace(const std::function<void()>& work);

class LinkedNamespacesTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

// The same, with the host's endpoint open on the reply port.
class LinkedNamespacesEndpointTest : public LinkedNamespacesTest {
 protected:
  void SetUp() override;
  ZrEndpoint endpoint_;
};

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_DISCOVERY_LINKED_NAMESPACES_H
