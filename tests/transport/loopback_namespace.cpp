/*
 * Walks the list that if_nameindex allocates, up to its entry with index 0, and answers false when
 * the list cannot be read.
 */
#include "loopback_namespace.h"

#include <net/if.h>

#include <cstring>

namespace zrtest {

bool OnlyLoopbackInterfaces() {
  struct if_nameindex* interfaces = if_nameindex();
  if (interfaces == nullptr) return false;
  bool onlyLoopback = true;
  for (const struct if_nameindex* i = interfaces; i->if_index != 0; ++i) {
    if (std::strcmp(i->if_name, "lo") != 0) onlyLoopback = false;
  }
  if_freenameindex(interfaces);
  return onlyLoopback;
}

}  // namespace zrtest
