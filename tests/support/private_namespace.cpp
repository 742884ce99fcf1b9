#include "support/private_namespace.h"

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zrtest {

namespace {

// The driver of an interface, as ethtool reports it ("veth", "virtio_net").
bool DriverIs(int probe, const char* interface, const char* wanted) {
  ethtool_drvinfo info{};
  info.cmd = ETHTOOL_GDRVINFO;
  ifreq request{};
  std::strncpy(request.ifr_name, interface, IFNAMSIZ - 1);
  request.ifr_data = reinterpret_cast<char*>(&info);
  return ioctl(probe, SIOCETHTOOL, &request) == 0 && std::strcmp(info.driver, wanted) == 0;
}

}  // namespace

// The namespaces that the tests make hold loopback and veth pairs only; the
// machine's own holds its real links, which a broadcast would leave by.
bool InPrivateNetworkNamespace() {
  struct if_nameindex* interfaces = if_nameindex();
  if (interfaces == nullptr) return false;
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  bool onlyOurs = probe >= 0;
  for (const struct if_nameindex* i = interfaces; onlyOurs && i->if_index != 0; ++i) {
    if (std::strcmp(i->if_name, "lo") != 0 && !DriverIs(probe, i->if_name, "veth")) {
      onlyOurs = false;
    }
  }
  if (probe >= 0) close(probe);
  if_freenameindex(interfaces);
  return onlyOurs;
}

void PrivateNamespaceGuard::SetUp() {
  if (InPrivateNetworkNamespace()) return;
  std::fprintf(stderr,
               "These tests send datagrams and must run in a private network namespace that "
               "holds only loopback and veth links: run them through ctest, or as root with "
               "tests/support/netns_run.sh COMMAND.\n");
  std::exit(2);
}

}  // namespace zrtest
