// The host's IPv4 interfaces, and the choice of those that discovery
// broadcasts on.
#ifndef ZRCOMM_TOOLS_ZRCOMM_INTERFACES_H
#define ZRCOMM_TOOLS_ZRCOMM_INTERFACES_H

#include <netinet/in.h>

#include <string>
#include <vector>

namespace zrtool {

// One IPv4 address of one interface.
struct LocalAddress {
  std::string interface;
  unsigned index = 0;
  in_addr address{};
  in_addr broadcast{};  // zero when the interface cannot broadcast
  bool up = false;
  bool canBroadcast = false;
};

std::vector<LocalAddress> ListLocalAddresses();

// With no names: the first address of every interface that is up and can
// broadcast. Otherwise each entry is an interface name (its first address)
// or one of the host's addresses. Throws ToolError for a name or address
// that the host lacks, or an interface that is down.
std::vector<LocalAddress> ChooseInterfaces(const std::vector<std::string>& wanted);

// The interface's name, or its number when it has none any more.
std::string InterfaceName(unsigned index);

std::string AddressText(in_addr address);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_INTERFACES_H
