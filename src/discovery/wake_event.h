// An eventfd that Cancel writes, so that a poll waiting on it wakes; both
// writing and the atomic flag beside it are safe from a signal handler.
#ifndef ZRCOMM_SRC_DISCOVERY_WAKE_EVENT_H
#define ZRCOMM_SRC_DISCOVERY_WAKE_EVENT_H

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace zrcomm::discovery {

inline int OpenWakeEvent() {
  return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

inline void Wake(int fd) {
  if (fd < 0) return;
  const uint64_t one = 1;
  // A full counter already wakes every poll; nothing to do on failure.
  [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

// Empties the counter, so that a poll on it waits again.
inline void DrainWakeEvent(int fd) {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t taken = read(fd, &count, sizeof count);
}

inline void CloseWakeEvent(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Waits until one of the descriptors is readable or waitMs passed
// (negative: without limit). A signal ends the wait early.
class ReadableWaiter {
 public:
  explicit ReadableWaiter(const std::vector<int>& fds) {
    for (int fd : fds) {
      if (fd >= 0) waiters_.push_back(pollfd{fd, POLLIN, 0});
    }
  }
  void Wait(int waitMs) { poll(waiters_.data(), waiters_.size(), waitMs); }

 private:
  std::vector<pollfd> waiters_;
};

}  // namespace zrcomm::discovery

#endif  // ZRCOMM_SRC_DISCOVERY_WAKE_EVENT_H
