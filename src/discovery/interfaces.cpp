// The host's IPv4 interfaces, from getifaddrs.
#include "zrcomm/interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "zrcomm/member_forms.h"

namespace {

int PrefixLength(in_addr netmask) {
  return __builtin_popcount(ntohl(netmask.s_addr));
}

// Index and address together make an entry, so one interface may be chosen with two of its
// addresses.
bool Listed(const std::vector<ZrLocalAddress>& chosen, const ZrLocalAddress& local) {
  return std::any_of(chosen.begin(), chosen.end(), [&local](const ZrLocalAddress& other) {
    return other.interfaceIndex == local.interfaceIndex &&
           other.address.s_addr == local.address.s_addr;
  });
}

}  // namespace

// Gives one entry per IPv4 address, not per interface: an interface with two addresses appears
// twice. On failure the list is left empty.
ZrStatus ZrListLocalAddresses(std::vector<ZrLocalAddress>* out) {
  out->clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    // Saved first, since building the message may change errno.
    const int error = errno;
    return ZrStatus::Error(ZrErrc::kSystem,
                           std::string("cannot list the network interfaces: ") + strerror(error),
                           error);
  }
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs also reports interfaces without an address, and those of other families.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    ZrLocalAddress local;
    local.interfaceName = entry->ifa_name;
    local.interfaceIndex = if_nametoindex(entry->ifa_name);
    local.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    if (entry->ifa_netmask != nullptr) {
      local.prefix =
          PrefixLength(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr);
    }
    local.up = (entry->ifa_flags & IFF_UP) != 0;
    local.canBroadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
    // The flag comes first because this field shares its storage with a point-to-point link's peer
    // address.
    if (local.canBroadcast && entry->ifa_broadaddr != nullptr) {
      local.broadcast = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr;
      // An address added without a broadcast address is reported with its
      // own address in that place.
      if (local.broadcast.s_addr == local.address.s_addr) local.broadcast.s_addr = 0;
    }
    out->push_back(std::move(local));
  }
  freeifaddrs(list);
  return ZrStatus::Ok();
}

// With no names, picks every usable interface; with names, all must be found and up, or the call
// fails and `out` stays empty.
ZrStatus ZrSelectInterfaces(const std::vector<std::string>& names,
                            std::vector<ZrLocalAddress>* out) {
  out->clear();
  std::vector<ZrLocalAddress> all;
  ZrStatus status = ZrListLocalAddresses(&all);
  if (!status) return status;
  std::vector<ZrLocalAddress> chosen;
  if (names.empty()) {
    for (const ZrLocalAddress& local : all) {
      const bool interfaceListed =
          std::any_of(chosen.begin(), chosen.end(), [&local](const ZrLocalAddress& other) {
            return other.interfaceIndex == local.interfaceIndex;
          });
      // Only the first listed address of each interface is taken here.
      if (local.up && local.canBroadcast && !interfaceListed) chosen.push_back(local);
    }
  }
  for (const std::string& name : names) {
    in_addr address{};
    // A name that parses as an address is matched as an address only.
    const bool byAddress = inet_pton(AF_INET, name.c_str(), &address) == 1;
    // The first match wins, so an interface's further addresses can be chosen only by naming the
    // address itself.
    const auto match = std::find_if(all.begin(), all.end(), [&](const ZrLocalAddress& local) {
      return byAddress ? local.address.s_addr == address.s_addr : local.interfaceName == name;
    });
    if (match == all.end()) {
      return ZrStatus::Error(ZrErrc::kNoSuchInterface,
                             byAddress ? "no interface of this host has the address " + name
                                       : "no interface named '" + name + "' has an IPv4 address");
    }
    if (!match->up) {
      return ZrStatus::Error(ZrErrc::kInterfaceDown,
                             "interface " + match->interfaceName + " is down");
    }
    // Naming an interface and also its first address selects it once.
    if (!Listed(chosen, *match)) chosen.push_back(*match);
  }
  *out = std::move(chosen);
  return ZrStatus::Ok();
}

// Returns the first entry whose subnet holds the address, not the one with the longest prefix. The
// pointer leads into `locals` and lasts only while that vector is unchanged.
const ZrLocalAddress* ZrSubnetOf(const std::vector<ZrLocalAddress>& locals, in_addr address) {
  for (const ZrLocalAddress& local : locals) {
    if (local.prefix <= 0 || local.prefix > 32) continue;
    // Prefix 24 gives ~0x000000FF, which is 0xFFFFFF00. The prefix must be 1 to 32 here, as 0
    // would match every address.
    const uint32_t mask = local.prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> local.prefix);
    if ((ntohl(local.address.s_addr) & mask) == (ntohl(address.s_addr) & mask)) return &local;
  }
  return nullptr;
}

// `out` keeps its old value when the text is refused.
ZrStatus ZrParseAddress(const std::string& text, in_addr* out) {
  in_addr address{};
  if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
    return ZrStatus::Error(ZrErrc::kInvalidArgument,
                           "'" + text + "' is not an IPv4 address in dotted-quad form");
  }
  *out = address;
  return ZrStatus::Ok();
}

// s_addr is in network order, so its bytes in memory are already in the order they are written.
std::string ZrAddressText(in_addr address) {
  std::string text;
  text.reserve(INET_ADDRSTRLEN);
  ZrAppendDottedQuad(&text, reinterpret_cast<const unsigned char*>(&address));
  return text;
}
