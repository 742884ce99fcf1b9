/*
 * Flattens the host's interfaces into one entry per IPv4 address and picks from that list the
 * entries to broadcast on. ChooseInterfaces takes a fresh list on each call, then either filters
 * it by state or matches it against the entries the caller named, and throws ToolError instead of
 * returning a partial choice. InterfaceName works apart from that list: it answers from a cache
 * shared by the whole process and without a lock, so calls from several threads need outside
 * synchronisation.
 */
#include "interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <map>

#include "cli.h"

namespace zrtool {

std::vector<LocalAddress> ListLocalAddresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) throw ToolError("cannot list the network interfaces");
  std::vector<LocalAddress> addresses;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs may report an interface with no address at all, so the null test has to come
    // before the family is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    LocalAddress local;
    local.interface = entry->ifa_name;
    local.index = if_nametoindex(entry->ifa_name);
    local.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    local.up = (entry->ifa_flags & IFF_UP) != 0;
    local.canBroadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
    // The flag is tested first because this field shares its storage with the peer address of a
    // point-to-point link.
    if (local.canBroadcast && entry->ifa_broadaddr != nullptr) {
      local.broadcast = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr;
      // An address added without a broadcast address is reported with its
      // own address in that place.
      if (local.broadcast.s_addr == local.address.s_addr) local.broadcast.s_addr = 0;
    }
    addresses.push_back(local);
  }
  // Names and addresses were copied into the entries, so nothing returned points into the freed
  // list.
  freeifaddrs(list);
  return addresses;
}

namespace {

bool Listed(const std::vector<LocalAddress>& chosen, const LocalAddress& local) {
  return std::any_of(chosen.begin(), chosen.end(), [&local](const LocalAddress& other) {
    return other.index == local.index && other.address.s_addr == local.address.s_addr;
  });
}

}  // namespace

std::vector<LocalAddress> ChooseInterfaces(const std::vector<std::string>& wanted) {
  const std::vector<LocalAddress> all = ListLocalAddresses();
  std::vector<LocalAddress> chosen;
  if (wanted.empty()) {
    for (const LocalAddress& local : all) {
      // An interface with two addresses has two entries with one index; the first listed is taken
      // and the second is passed over.
      const bool interfaceListed =
          std::any_of(chosen.begin(), chosen.end(),
                      [&local](const LocalAddress& other) { return other.index == local.index; });
      if (local.up && local.canBroadcast && !interfaceListed) chosen.push_back(local);
    }
    return chosen;
  }
  for (const std::string& name : wanted) {
    in_addr address{};
    const bool byAddress = inet_pton(AF_INET, name.c_str(), &address) == 1;
    const auto match = std::find_if(all.begin(), all.end(), [&](const LocalAddress& local) {
      return byAddress ? local.address.s_addr == address.s_addr : local.interface == name;
    });
    if (match == all.end()) {
      throw ToolError(byAddress ? "no interface of this host has the address " + name
                                : "no interface named " + name + " has an IPv4 address");
    }
    // Broadcast ability is not checked for a named interface, so its broadcast address may be
    // zero.
    if (!match->up) throw ToolError("interface " + match->interface + " is down");
    // Naming an interface and also its first address yields one entry, while two different
    // addresses of one interface both stay.
    if (!Listed(chosen, *match)) chosen.push_back(*match);
  }
  return chosen;
}

std::string InterfaceName(unsigned index) {
  // Asked once per received datagram: the system is asked once per index.
  static std::map<unsigned, std::string> known;
  const auto found = known.find(index);
  if (found != known.end()) return found->second;
  char name[IF_NAMESIZE] = {};
  std::string text;
  // Index 0 stands for no interface and gives "-"; an index 7 that the system cannot name gives
  // "#7". Either text is cached like a real name.
  if (index != 0 && if_indextoname(index, name) != nullptr) {
    text = name;
  } else {
    text = index == 0 ? "-" : "#" + std::to_string(index);
  }
  return known.emplace(index, text).first->second;
}

std::string AddressText(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace zrtool
