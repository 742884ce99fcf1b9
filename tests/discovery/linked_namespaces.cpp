/*
 * Runs work inside the device namespace on threads of its own, and stops a test early when either
 * namespace does not hold exactly the expected interfaces. DeviceThread joins the namespace before
 * its work; InDeviceNamespace wraps it for a single call that is waited for, and SetUp uses that
 * to look at the far side.
 */
#include "linked_namespaces.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/private_namespace.h"

namespace zrtest {

namespace {

constexpr char kDeviceNamespaceVariable[] = "ZRTEST_DEVICE_NS";

// The host side of every case broadcasts: outside the namespaces that
// netns_links_run.sh makes, the executable runs none of them.
const auto* const kGuard = ::testing::AddGlobalTestEnvironment(new PrivateNamespaceGuard);

// setns moves only the calling thread, so this must run on the thread that will open the sockets.
// The descriptor can be closed at once: the thread itself keeps the namespace.
bool JoinDeviceNamespace() {
  const char* name = std::getenv(kDeviceNamespaceVariable);
  if (name == nullptr || *name == '\0') return false;
  const std::string path = std::string("/run/netns/") + name;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool joined = setns(fd, CLONE_NEWNET) == 0;
  close(fd);
  return joined;
}

}  // namespace

in_addr Address(const char* text) {
  in_addr address{};
  inet_pton(AF_INET, text, &address);
  return address;
}

in_addr DeviceAddress(int n) {
  return Address(("198.18.1." + std::to_string(n)).c_str());
}

std::set<std::string> InterfaceNames() {
  std::set<std::string> names;
  struct if_nameindex* interfaces = if_nameindex();
  if (interfaces == nullptr) return names;
  // The list ends with an entry whose index is 0.
  for (const struct if_nameindex* i = interfaces; i->if_index != 0; ++i) names.insert(i->if_name);
  if_freenameindex(interfaces);
  return names;
}

DeviceThread::DeviceThread(std::function<void()> work)
    : thread_([work = std::move(work)] {
        // A thread that cannot join must not do a device's work in the
        // host namespace; the test sees that the device never answers.
        if (JoinDeviceNamespace()) work();
      }) {}

DeviceThread::~DeviceThread() {
  Join();
}

// Does nothing the second time, so the destructor may follow an explicit Join.
void DeviceThread::Join() {
  if (thread_.joinable()) thread_.join();
}

bool InDeviceNamespace(const std::function<void()>& work) {
  // A plain bool is enough, since it is read only after the join.
  bool done = false;
  DeviceThread thread([&] {
    work();
    done = true;
  });
  thread.Join();
  return done;
}

void LinkedNamespacesTest::SetUp() {
  const std::set<std::string> host{"lo", kFirstLink.hostInterface, kSecondLink.hostInterface};
  ASSERT_EQ(InterfaceNames(), host)
      << "run this test through tests/support/netns_links_run.sh, in its host namespace";
  std::set<std::string> device;
  ASSERT_TRUE(InDeviceNamespace([&] { device = InterfaceNames(); }))
      << "cannot join the device namespace named by " << kDeviceNamespaceVariable;
  ASSERT_EQ(device,
            (std::set<std::string>{"lo", kFirstLink.deviceInterface, kSecondLink.deviceInterface}));
}

void LinkedNamespacesEndpointTest::SetUp() {
  LinkedNamespacesTest::SetUp();
  // A failed ASSERT in the base SetUp returns only from that function; without this check the
  // endpoint would open outside the namespaces.
  if (HasFatalFailure()) return;
  const ZrStatus opened = endpoint_.Open();
  ASSERT_TRUE(opened) << opened.reason;
}

}  // namespace zrtest
