/*
 * Receives request heads on one thread and hands each whole one to a pool of threads, where
 * httplib reads the rest and answers. Serve polls the listening socket, a wake descriptor and the
 * connections in heads_; Accept adds to these and Dispatch takes them out. An admitted connection
 * counts in open_ and perClient_ until it is given back once. Those counters are shared with the
 * pool threads under mutex_, while heads_ belongs to the serving thread and has no lock. Bind
 * comes before Serve, and Stop ends Serve from another thread.
 */
#include "ui/guarded_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace zrtool {

namespace {

using Clock = std::chrono::steady_clock;

// Held at 0 once the deadline has passed, because poll takes a negative time as waiting without
// end.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, left));
}

// Covers the refusals made by this server and by RequestHead; a new status needs its own case, or
// its status line says "Error".
const char* StatusText(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Error";
  }
}

// The length counts the whole body with its prefix and newline: the reason "too slow" gives
// "refused: too slow\n", 18 bytes.
std::string RefusalAnswer(int status, const std::string& reason) {
  const std::string body = "refused: " + reason + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Best effort, without waiting: the connection is closed right after.
void SendAndClose(int fd, const std::string& answer) {
  // The serving thread calls this, so a send that waited would hold up every other connection.
  // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
  // process.
  if (send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
    // The client is gone or not reading: it is closed all the same.
  }
  close(fd);
}

void AddressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int got = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                       : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // On failure ip and port keep what the caller put there.
  if (got != 0) return;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  ip = text;
  port = ntohs(address.sin_port);
}

// A connection whose head has been received: the bytes received first,
// then the socket, each wait bounded.
class ConnectionStream : public httplib::Stream {
 public:
  // Borrows the descriptor: closing it is left to the task in Dispatch.
  ConnectionStream(int fd, std::string received, int timeoutMs)
      : fd_(fd), received_(std::move(received)), timeoutMs_(timeoutMs) {}

  bool is_readable() const override { return at_ < received_.size() || Wait(POLLIN); }
  bool is_writable() const override { return Wait(POLLOUT); }

  ssize_t read(char* ptr, size_t size) override {
    // Returns what is left of the first bytes without topping up from the socket, so a short read
    // here does not mean the end of the data.
    if (at_ < received_.size()) {
      const size_t count = std::min(size, received_.size() - at_);
      std::memcpy(ptr, received_.data() + at_, count);
      at_ += count;
      return static_cast<ssize_t>(count);
    }
    // The socket does not block, so recv may find nothing even after poll reported it; the loop
    // then waits again, with the full time. A return of 0 is the peer's end of data.
    for (;;) {
      if (!Wait(POLLIN)) return -1;
      const ssize_t got = recv(fd_, ptr, size, 0);
      if (got >= 0 || (errno != EAGAIN && errno != EINTR)) return got;
    }
  }

  // Gives back either the full size or -1, never a partial count. The time limit applies to each
  // wait, not to the whole write.
  ssize_t write(const char* ptr, size_t size) override {
    size_t sent = 0;
    while (sent < size) {
      if (!Wait(POLLOUT)) return -1;
      const ssize_t wrote = send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL);
      if (wrote < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return -1;
      }
      sent += static_cast<size_t>(wrote);
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(fd_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(fd_, false, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  bool Wait(short events) const {
    pollfd watched{fd_, events, 0};
    for (;;) {
      const int ready = poll(&watched, 1, timeoutMs_);
      if (ready < 0 && errno == EINTR) continue;
      // A hangup counts as ready, since received data may still be there to read and recv then
      // reports the end itself. A time that ran out, an error or a bad descriptor gives false.
      return ready > 0 && (watched.revents & (events | POLLHUP)) != 0 &&
             (watched.revents & (POLLERR | POLLNVAL)) == 0;
    }
  }

  int fd_;
  std::string received_;
  size_t at_ = 0;
  int timeoutMs_;
};

// A request received whole, and the answer written to it.
class MemoryStream : public httplib::Stream {
 public:
  // Keeps a reference, so the bytes have to outlive the stream.
  explicit MemoryStream(const std::string& received) : received_(received) {}
  bool is_readable() const override { return at_ < received_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    if (at_ >= received_.size()) return -1;  // as a connection that waited in vain
    const size_t count = std::min(size, received_.size() - at_);
    std::memcpy(ptr, received_.data() + at_, count);
    at_ += count;
    return static_cast<ssize_t>(count);
  }
  ssize_t write(const char* ptr, size_t size) override {
    written_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 8719;
  }
  socket_t socket() const override { return INVALID_SOCKET; }
  const std::string& Written() const { return written_; }

 private:
  const std::string& received_;
  size_t at_ = 0;
  std::string written_;
};

}  // namespace

// A connection that is still sending its head. The deadline is set once on arrival and is not
// moved by later bytes, so a client that sends one byte a second gains no time.
struct GuardedServer::Pending {
  int fd;
  uint32_t client;
  Clock::time_point deadline;
  RequestHead head;
};

GuardedServer::GuardedServer(ServerLimits limits) : limits_(limits) {
  // Does not block, so the read that empties it in Serve cannot hang. A failure is kept as -1 and
  // reported by Bind.
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // httplib's chunked responses go on while it counts as running: it runs
  // from here until Stop, on this server's own descriptor.
  svr_sock_ = wakeFd_;
  // Matches Dispatch, which processes one request and then closes the connection.
  set_keep_alive_max_count(1);
  set_payload_max_length(limits_.head.body);
  set_read_timeout(std::chrono::milliseconds(limits_.readMs));
  set_write_timeout(std::chrono::milliseconds(limits_.readMs));
}

// Serve has to have returned by now, as it works on these descriptors. It empties heads_ itself,
// so the loop finds something only if heads were left behind.
GuardedServer::~GuardedServer() {
  svr_sock_ = INVALID_SOCKET;
  for (auto& [arrival, pending] : heads_) close(pending->fd);
  if (listenFd_ >= 0) close(listenFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

int GuardedServer::Bind(const std::string& address, int port) {
  in_addr parsed{};
  if (wakeFd_ < 0 || inet_pton(AF_INET, address.c_str(), &parsed) != 1) return -1;
  // The listening socket must not block, as Accept calls accept4 until no connection is waiting.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_addr = parsed;
  bound.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof bound;
  // The address is read back after binding because port 0 lets the system choose, and the caller
  // is told the port it chose.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
      ::listen(fd, 128) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    close(fd);
    return -1;
  }
  listenFd_ = fd;
  return ntohs(bound.sin_port);
}

// Takes mutex_ itself, so it must not be called with it held. Erasing a count that reaches zero
// keeps the map to the addresses that have connections open.
void GuardedServer::Release(uint32_t client) {
  std::lock_guard<std::mutex> lock(mutex_);
  --open_;
  if (--perClient_[client] == 0) perClient_.erase(client);
}

void GuardedServer::Accept() {
  // A bounded batch, so that heads already waiting are read in between.
  for (int batch = 0; batch < 64; ++batch) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    const uint32_t client = peer.sin_addr.s_addr;
    // Over a limit, the oldest connection that has still not sent its head
    // (of this client, else of any) makes room; without one, the new
    // connection is refused.
    bool room = true;
    // The client's own limit is tested first, then the total. With 32 allowed per client and 32
    // open, two of them still sending heads, the older of the two is closed and the new one fits.
    // If all 32 were already dispatched, nothing can be pushed out and the new one is refused.
    for (const bool ofClient : {true, false}) {
      size_t count = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        count = ofClient ? (perClient_.count(client) ? perClient_[client] : 0) : open_;
      }
      if (count < (ofClient ? limits_.connectionsPerClient : limits_.connections)) continue;
      auto oldest = heads_.begin();
      while (ofClient && oldest != heads_.end() && oldest->second->client != client) ++oldest;
      if (oldest == heads_.end()) {
        room = false;
        break;
      }
      SendAndClose(oldest->second->fd, RefusalAnswer(503, "too many connections are open"));
      Release(oldest->second->client);
      heads_.erase(oldest);
    }
    if (!room) {
      // This connection was never counted, so it is not released.
      SendAndClose(fd, RefusalAnswer(503, "too many connections are open"));
      continue;
    }
    {
      // The counts were tested under an earlier lock, which is enough: only this thread raises
      // them, and other threads can only have lowered them since.
      std::lock_guard<std::mutex> lock(mutex_);
      ++open_;
      ++perClient_[client];
    }
    // Keys only rise, so the first entry of heads_ is the oldest, as the search for one to push
    // out expects.
    heads_.emplace(arrivals_++,
                   std::unique_ptr<Pending>(new Pending{
                       fd, client, Clock::now() + std::chrono::milliseconds(limits_.headMs),
                       RequestHead(limits_.head)}));
  }
}

// Takes over the descriptor and its place in the counts: either the refusal below or the queued
// task closes the one and gives back the other.
void GuardedServer::Dispatch(int fd, uint32_t client, RequestHead head) {
  const bool stream = !streamPath_.empty() && head.Path() == streamPath_;
  if (stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (streamsOpen_ >= limits_.streams) {
      // Done by hand because Release would lock mutex_ a second time.
      --open_;
      if (--perClient_[client] == 0) perClient_.erase(client);
      SendAndClose(fd, RefusalAnswer(503, "too many pages are open"));
      return;
    }
    ++streamsOpen_;
  }
  // Captures are constant inside the task, so a string held directly could only be copied out;
  // through the pointer its bytes can be moved into the stream.
  auto received = std::make_shared<std::string>(head.Bytes());
  (stream ? streams_ : pages_)->enqueue([this, fd, client, received, stream] {
    // The head's bytes are replayed to httplib, which parses them again for its routing, and
    // whatever follows is read from the socket.
    ConnectionStream connection(fd, std::move(*received), limits_.readMs);
    bool closed = false;
    process_request(connection, true, closed, nullptr);
    // Closed before it is released, so the counts do not fall below the number of descriptors
    // really open.
    close(fd);
    Release(client);
    if (stream) {
      std::lock_guard<std::mutex> lock(mutex_);
      --streamsOpen_;
    }
  });
}

void GuardedServer::Serve() {
  pages_ = std::make_unique<httplib::ThreadPool>(limits_.workers);
  // One thread for each stream that Dispatch admits, so that a stream need not queue behind others
  // that may last long.
  streams_ = std::make_unique<httplib::ThreadPool>(limits_.streams);
  std::vector<pollfd> watched;
  std::vector<uint64_t> arrivals;
  char buffer[4096];
  while (!stopping_) {
    // The first two places are fixed, so the head at arrivals[i] is watched at i + 2. The list is
    // built anew on each pass, because heads come and go.
    watched.assign({{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}});
    arrivals.clear();
    Clock::time_point soonest = Clock::time_point::max();
    for (const auto& [arrival, pending] : heads_) {
      watched.push_back({pending->fd, POLLIN, 0});
      arrivals.push_back(arrival);
      soonest = std::min(soonest, pending->deadline);
    }
    // Without heads there is no deadline to keep, and -1 waits until a connection or Stop.
    const int wait = soonest == Clock::time_point::max() ? -1 : MillisecondsLeft(soonest);
    // After an interrupted poll the revents are still 0 from the new list, so the pass goes on and
    // only the deadlines have an effect.
    if (poll(watched.data(), watched.size(), wait) < 0 && errno != EINTR) break;
    if (stopping_) break;
    for (size_t i = 0; i < arrivals.size(); ++i) {
      if (watched[i + 2].revents == 0) continue;
      // Looked up by arrival number, which stays valid while other heads are erased. Accept, which
      // may erase heads, runs only after this loop.
      auto found = heads_.find(arrivals[i]);
      Pending& pending = *found->second;
      const ssize_t got = recv(pending.fd, buffer, sizeof buffer, 0);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      RequestHead::State state = got > 0 ? pending.head.Take(buffer, static_cast<size_t>(got))
                                         : RequestHead::State::kIncomplete;
      if (got <= 0) {
        close(pending.fd);  // the client went away before its head was whole
      } else if (state == RequestHead::State::kRefused) {
        SendAndClose(pending.fd, RefusalAnswer(pending.head.Status(), pending.head.Reason()));
      } else if (state == RequestHead::State::kComplete) {
        // The descriptor and the counts now belong to Dispatch, so this entry is erased without a
        // close or a Release.
        Dispatch(pending.fd, pending.client, std::move(pending.head));
        heads_.erase(found);
        continue;
      } else {
        continue;
      }
      Release(pending.client);
      heads_.erase(found);
    }
    // A client too slow to send its head within the time is dropped.
    const Clock::time_point now = Clock::now();
    // Runs on every pass, whatever woke the poll, so busy connections cannot put off another's
    // deadline.
    for (auto at = heads_.begin(); at != heads_.end();) {
      if (at->second->deadline > now) {
        ++at;
        continue;
      }
      SendAndClose(at->second->fd, RefusalAnswer(408, "the request's head came too slowly"));
      Release(at->second->client);
      at = heads_.erase(at);
    }
    if (watched[0].revents != 0) Accept();
    // Reading sets the wake counter back to zero; left unread, it would make every later poll
    // return at once.
    uint64_t count = 0;
    if (watched[1].revents != 0 && read(wakeFd_, &count, sizeof count) < 0) {
      // Nothing was pending.
    }
  }
  for (auto& [arrival, pending] : heads_) {
    close(pending->fd);
    Release(pending->client);
  }
  heads_.clear();
  // Shutting down a pool joins its threads, so no task still uses this object's members when Serve
  // returns.
  pages_->shutdown();
  streams_->shutdown();
}

void GuardedServer::Stop() {
  // Set before the wake, so the loop sees it when poll returns. The wake descriptor stays readable
  // until it is read, so a Stop that comes just before the poll is not missed.
  stopping_ = true;
  svr_sock_ = INVALID_SOCKET;  // httplib's chunked responses end
  const uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) {
    // Already woken.
  }
}

// Uses no socket, count or deadline: bytes that end before the head does get the answer of a head
// that came too slowly.
std::string GuardedServer::Answer(const std::string& bytes) {
  RequestHead head(limits_.head);
  switch (head.Take(bytes.data(), bytes.size())) {
    case RequestHead::State::kIncomplete:
      return RefusalAnswer(408, "the request's head came too slowly");
    case RequestHead::State::kRefused:
      return RefusalAnswer(head.Status(), head.Reason());
    case RequestHead::State::kComplete:
      break;
  }
  MemoryStream stream(head.Bytes());
  bool closed = false;
  process_request(stream, true, closed, nullptr);
  return stream.Written();
}

}  // namespace zrtool
