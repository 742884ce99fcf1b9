// Reads a listing from standard input (a pipe from `zrcomm discover`) and
// watches, on one interface, the replies that reach the host's reply port:
// prints how many lines came, how many replies, and how long after the last
// reply the last line came. The replies are seen with a packet socket on the
// interface, beside the listing's own socket and independently of it; both
// are stamped with the same clock (CLOCK_REALTIME, as the kernel stamps the
// packets). Run it in the host's namespace (bench/discover_fleet.sh).
//
//   zrcomm_rows_after_replies INTERFACE PORT   (prints one JSON object)
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Replies {
  int64_t count = 0;
  int64_t lastNs = 0;
};

// Counts the IPv4 UDP datagrams to `port` that arrive on the interface,
// until `stop`; each stamped by the kernel on arrival.
void Watch(int fd, uint16_t port, const std::atomic<bool>& stop, Replies& replies) {
  unsigned char frame[2048];
  alignas(cmsghdr) unsigned char control[256];
  while (!stop.load()) {
    pollfd waiter{fd, POLLIN, 0};
    if (poll(&waiter, 1, 50) <= 0) continue;
    for (;;) {
      iovec vector{frame, sizeof frame};
      msghdr message{};
      message.msg_iov = &vector;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t size = recvmsg(fd, &message, MSG_DONTWAIT);
      if (size < 0) break;
      if (size < static_cast<ssize_t>(sizeof(iphdr) + sizeof(udphdr))) continue;
      iphdr ip;
      std::memcpy(&ip, frame, sizeof ip);
      if (ip.version != 4 || ip.protocol != IPPROTO_UDP) continue;
      const size_t headerSize = static_cast<size_t>(ip.ihl) * 4;
      if (static_cast<size_t>(size) < headerSize + sizeof(udphdr)) continue;
      udphdr udp;
      std::memcpy(&udp, frame + headerSize, sizeof udp);
      if (ntohs(udp.dest) != port) continue;
      int64_t stamp = NowNs();
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
          timespec when;
          std::memcpy(&when, CMSG_DATA(c), sizeof when);
          stamp = static_cast<int64_t>(when.tv_sec) * 1000000000 + when.tv_nsec;
        }
      }
      ++replies.count;
      replies.lastNs = stamp;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zrcomm_rows_after_replies INTERFACE PORT\n");
    return 2;
  }
  const unsigned index = if_nametoindex(argv[1]);
  const int port = std::atoi(argv[2]);
  // Datagrams (cooked: from the IP header on), IPv4 only.
  const int fd = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
  if (index == 0 || fd < 0 || port < 1 || port > 65535) {
    std::fprintf(stderr, "rows_after_replies: cannot watch %s\n", argv[1]);
    return 1;
  }
  sockaddr_ll link{};
  link.sll_family = AF_PACKET;
  link.sll_protocol = htons(ETH_P_IP);
  link.sll_ifindex = static_cast<int>(index);
  const int on = 1;
  const int room = 256 << 20;  // the whole burst's frames, if need be
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
  if (bind(fd, reinterpret_cast<sockaddr*>(&link), sizeof link) != 0) {
    std::fprintf(stderr, "rows_after_replies: cannot bind to %s\n", argv[1]);
    return 1;
  }
  std::atomic<bool> stop{false};
  Replies replies;
  std::thread watcher(Watch, fd, static_cast<uint16_t>(port), std::cref(stop), std::ref(replies));

  // The lines, read as they come, each stamped when its end is read.
  int64_t lines = 0;
  int64_t lastLineNs = 0;
  int64_t bytes = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes += got;
    const int64_t now = NowNs();
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        ++lines;
        lastLineNs = now;
      }
    }
  }
  // Replies still queued in the packet socket are counted before the end.
  usleep(200000);
  stop.store(true);
  watcher.join();
  close(fd);
  const double afterMs =
      replies.lastNs > 0 && lastLineNs > 0 ? (lastLineNs - replies.lastNs) / 1e6 : -1;
  std::printf(
      "{\"lines\": %lld, \"bytes\": %lld, \"replies\": %lld, \"last_line_after_ms\": %.2f}\n",
      static_cast<long long>(lines), static_cast<long long>(bytes),
      static_cast<long long>(replies.count), afterMs);
  return 0;
}
