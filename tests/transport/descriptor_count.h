// Counts the process's open descriptors, to show that sockets are not leaked.
#ifndef ZRCOMM_TESTS_TRANSPORT_DESCRIPTOR_COUNT_H
#define ZRCOMM_TESTS_TRANSPORT_DESCRIPTOR_COUNT_H

#include <filesystem>

namespace zrtest {

// Entries of /proc/self/fd; the one that the listing itself holds open is
// counted every time alike.
inline int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_TRANSPORT_DESCRIPTOR_COUNT_H
