#include "support/private_namespace.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zrtest {

namespace {

// "net:[4026532...]" for a process's network namespace, or empty when it
// cannot be read.
std::string NamespaceOf(const char* process) {
  const std::string link = std::string("/proc/") + process + "/ns/net";
  char target[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

}  // namespace

std::string WhyNotInTestNamespace() {
  const char* marker = std::getenv(kNamespaceMarker);
  if (marker == nullptr || *marker == '\0') {
    return std::string("no test harness made this namespace (") + kNamespaceMarker + " is not set)";
  }
  const std::string own = NamespaceOf("self");
  if (own.empty()) return "the network namespace of this process cannot be read";
  if (own != marker) {
    return "this network namespace (" + own + ") is not the one the harness made (" + marker + ")";
  }
  // A harness never hands out the namespace the machine started in; where
  // init's namespace can be read, it is checked too.
  if (own == NamespaceOf("1")) return "this is the network namespace of the machine's init";
  return {};
}

void PrivateNamespaceGuard::SetUp() {
  const std::string why = WhyNotInTestNamespace();
  if (why.empty()) return;
  std::fprintf(stderr,
               "These tests send datagrams and must run in a private network namespace that a "
               "test harness made for them, and %s: run them through ctest, or as root with "
               "tests/support/netns_run.sh COMMAND.\n",
               why.c_str());
  std::exit(2);
}

}  // namespace zrtest
