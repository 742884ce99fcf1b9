// The reply port shared: holding it with a relay thread, joining the
// holder, and taking the port over when the holder has gone.
#include "reply_port_share.h"

#include <errno.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>

#include "port_user.h"
#include "send_errors.h"
#include "zrcomm/interfaces.h"

namespace {

constexpr uint32_t kMagic = 0x5a525031;  // "ZRP1": the relay's messages, version 1
enum Kind : uint32_t { kHello = 1, kWelcome, kRefusal, kDatagram };

// At the head of every message on the local socket. A datagram follows
// its header; a refusal's reason follows its header as text.
struct Header {
  uint32_t magic = kMagic;
  uint32_t kind = 0;
  // Hello: the room the joiner wants; welcome: the room granted; datagram:
  // its real length (more than follows when it was cut).
  uint32_t value = 0;
  uint32_t dropped = 0;  // datagrams this endpoint missed just before this one
  uint32_t interfaceIndex = 0;
  uint32_t truncated = 0;
  sockaddr_in from{};
  in_addr to{};
};

constexpr int kRelayBatch = 64;
constexpr int kBatchesPerWake = 16;  // then the relay looks at joiners again
constexpr int kMaxRelayBuffer = 64 << 20;
constexpr int kAnswerWaitMs = 2000;  // for the holder's welcome
constexpr int kOpenRetryMs = 200;    // a holder may be just starting or ending
constexpr int kTakeoverRetryMs = 2000;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Pause(int ms) {
  poll(nullptr, 0, ms);
}

ZrStatus SystemError(const std::string& what, int error) {
  return ZrStatus::Error(ZrErrc::kSystem, what + ": " + strerror(error), error);
}

std::string PortText(uint16_t port) {
  return "UDP port " + std::to_string(port);
}

// The local socket's name: abstract, so it belongs to the network
// namespace as the port does, and vanishes with its last descriptor.
socklen_t LocalName(uint16_t port, in_addr address, sockaddr_un* name) {
  *name = sockaddr_un{};
  name->sun_family = AF_UNIX;
  std::string text = "zrcomm-reply-";
  if (address.s_addr != 0) text += ZrAddressText(address) + ":";
  text += std::to_string(port);
  std::memcpy(name->sun_path + 1, text.data(), text.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
}

std::string UserName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[1024];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

bool LookUpGroup(const std::string& name, gid_t* gid) {
  group entry{};
  group* found = nullptr;
  char buffer[4096];
  if (getgrnam_r(name.c_str(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    *gid = found->gr_gid;
    return true;
  }
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
    *gid = static_cast<gid_t>(std::stoul(name));
    return true;
  }
  return false;
}

// Whether the process at the other end of `fd` is in group `gid`: its
// main group or one of the others, as they were when it connected.
bool PeerInGroup(int fd, gid_t primary, gid_t gid) {
  if (primary == gid) return true;
  gid_t groups[256];
  socklen_t size = sizeof groups;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups, &size) != 0) return false;
  gid_t* const end = groups + size / sizeof(gid_t);
  return std::find(groups, end, gid) != end;
}

bool PeerCredentials(int fd, ucred* credentials) {
  socklen_t size = sizeof *credentials;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, credentials, &size) == 0;
}

int SetSendRoom(int fd, int wanted) {
  if (wanted > 0) {
    wanted = std::min(wanted, kMaxRelayBuffer);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
    int granted = 0;
    socklen_t size = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &granted, &size);
    // Past net.core.wmem_max only with privilege, as the receive buffer.
    if (granted < wanted) setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &wanted, sizeof wanted);
  }
  int granted = 0;
  socklen_t size = sizeof granted;
  getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &granted, &size);
  return granted;
}

}  // namespace

// A program at the other end of the local socket: one that joined, one
// that has connected but not yet said hello, or this endpoint's own pair.
struct ZrReplyPortShare::Peer {
  int fd = -1;
  ucred credentials{};
  bool welcomed = false;
  uint32_t dropped = 0;  // not yet told
};

// The relay thread's own state: the batch it reads the port into, the
// messages it passes on, and the peers.
struct ZrReplyPortShare::Relay {
  ZrReceiveBatch batch{kRelayBatch};
  Header headers[kRelayBatch];
  iovec vectors[2 * kRelayBatch];
  mmsghdr messages[kRelayBatch];
  Peer own;
  std::vector<Peer> peers;

  ~Relay() {
    for (const Peer& peer : peers) close(peer.fd);
  }
  // Passes `count` prepared messages on to `peer`; those that do not fit
  // its room are dropped and counted, to be told with the next that fits.
  int Pass(Peer& peer, int count) {
    headers[0].dropped = peer.dropped;
    int sent =
        sendmmsg(peer.fd, messages, static_cast<unsigned>(count), MSG_DONTWAIT | MSG_NOSIGNAL);
    headers[0].dropped = 0;
    if (sent < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS) return -1;
      sent = 0;
    }
    if (sent > 0) peer.dropped = 0;
    peer.dropped += static_cast<uint32_t>(count - sent);
    return sent;
  }
};

ZrReplyPortShare::ZrReplyPortShare(Settings settings) : settings_(std::move(settings)) {}

ZrReplyPortShare::~ZrReplyPortShare() {
  Release();
  if (epoll_ >= 0) close(epoll_);
}

ZrStatus ZrReplyPortShare::Open(Settings settings, std::unique_ptr<ZrReplyPortShare>* out) {
  out->reset();
  std::unique_ptr<ZrReplyPortShare> share(new ZrReplyPortShare(std::move(settings)));
  std::string group = share->settings_.group;
  std::string from = "shareGroup";
  if (group.empty()) {
    const char* named = getenv("ZRCOMM_SHARE_GROUP");
    if (named != nullptr) group = named;
    from = "ZRCOMM_SHARE_GROUP";
  }
  if (!group.empty()) {
    if (!LookUpGroup(group, &share->group_)) {
      return ZrStatus::Error(ZrErrc::kInvalidArgument,
                             "there is no group '" + group + "' (named by " + from + ")");
    }
    share->hasGroup_ = true;
    share->settings_.group = group;
  }
  share->epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (share->epoll_ < 0) return SystemError("cannot make an epoll descriptor", errno);
  ZrStatus status = share->Establish(false);
  if (!status) return status;
  *out = std::move(share);
  return ZrStatus::Ok();
}

void ZrReplyPortShare::Watch(int fd, bool on) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  epoll_ctl(epoll_, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &event);
}

ZrStatus ZrReplyPortShare::Establish(bool takeover) {
  sockaddr_un name;
  const socklen_t nameSize = LocalName(settings_.port, settings_.address, &name);
  const int64_t deadline = NowMs() + (takeover ? kTakeoverRetryMs : kOpenRetryMs);
  for (;;) {
    // Binding the name decides who holds the port: one of all that try.
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return SystemError("cannot open a local socket", errno);
    if (bind(listener, reinterpret_cast<sockaddr*>(&name), nameSize) == 0) {
      bool busy = false;
      ZrStatus held = Hold(listener, &busy);
      if (held || !busy) return held;
      // A holder that has just gone may still have the port for a moment.
      if (NowMs() > deadline) {
        return ZrBindFailure(EADDRINUSE, settings_.port, settings_.address, true);
      }
      Pause(5);
      continue;
    }
    const int error = errno;
    close(listener);
    if (error != EADDRINUSE) {
      return SystemError("cannot name the local socket that shares " + PortText(settings_.port),
                         error);
    }
    const int link = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (link < 0) return SystemError("cannot open a local socket", errno);
    if (connect(link, reinterpret_cast<sockaddr*>(&name), nameSize) == 0) {
      bool gone = false;
      ZrStatus joined = Join(link, &gone);
      if (joined || !gone || NowMs() > deadline) return joined;
    } else {
      // Refused: the name is bound but not yet listening (a holder just
      // starting), or it has just gone.
      const int connectError = errno;
      close(link);
      if ((connectError != ECONNREFUSED && connectError != ENOENT && connectError != EAGAIN) ||
          NowMs() > deadline) {
        return SystemError("cannot join the program that holds " + PortText(settings_.port),
                           connectError);
      }
    }
    Pause(2);
  }
}

ZrStatus ZrReplyPortShare::Hold(int listener, bool* busy) {
  ZrStatus status;
  const int udp = settings_.makeSocket(&status);
  if (udp < 0) {
    close(listener);
    return status;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(settings_.port);
  local.sin_addr = settings_.address;
  if (bind(udp, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    const int error = errno;
    close(udp);
    close(listener);
    // Busy: the caller names the program that has the port when it gives up.
    *busy = error == EADDRINUSE;
    return *busy ? ZrStatus::Error(ZrErrc::kAddressInUse, PortText(settings_.port) + " is busy",
                                   error)
                 : ZrBindFailure(error, settings_.port, settings_.address, true);
  }
  int pair[2] = {-1, -1};
  int wake = -1;
  if (listen(listener, 128) != 0 ||
      socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0 ||
      (wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
    const int error = errno;
    for (const int fd : {udp, listener, pair[0], pair[1]}) {
      if (fd >= 0) close(fd);
    }
    return SystemError("cannot set up the sharing of " + PortText(settings_.port), error);
  }
  udp_ = udp;
  listener_ = listener;
  ownRead_ = pair[0];
  ownWrite_ = pair[1];
  wake_ = wake;
  SetSendRoom(ownWrite_, settings_.bufferBytes);
  int granted = 0;
  socklen_t size = sizeof granted;
  getsockopt(udp_, SOL_SOCKET, SO_RCVBUF, &granted, &size);
  granted_ = granted;
  sendPort_ = settings_.port;
  holding_ = true;
  relayed_ = false;
  ownPending_ = 0;
  Watch(udp_, true);
  Watch(ownRead_, true);
  relay_ = std::make_unique<Relay>();
  relay_->own.fd = ownWrite_;
  // The relay takes no signals: they stay with the program's own threads,
  // whose waits they are meant to interrupt.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  relayThread_ = std::thread(&ZrReplyPortShare::RunRelay, this);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ZrStatus::Ok();
}

ZrStatus ZrReplyPortShare::Join(int link, bool* gone) {
  const std::string port = PortText(settings_.port);
  Header hello;
  hello.kind = kHello;
  hello.value = static_cast<uint32_t>(std::max(settings_.bufferBytes, 0));
  if (send(link, &hello, sizeof hello, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof hello)) {
    close(link);
    *gone = true;
    return ZrStatus::Error(ZrErrc::kSystem, "the program holding " + port + " ended meanwhile");
  }
  struct {
    Header header;
    char text[1024];
  } answer{};
  // A holder that ends meanwhile hangs up (or resets a connection it never
  // accepted): gone, and worth another try; silence is not.
  pollfd waiter{link, POLLIN, 0};
  const bool answered = poll(&waiter, 1, kAnswerWaitMs) == 1;
  const ssize_t got = answered ? recv(link, &answer, sizeof answer, 0) : -1;
  if (got < static_cast<ssize_t>(sizeof(Header))) {
    *gone = answered;
    std::string who = "the program holding " + port;
    ucred holder{};
    if (PeerCredentials(link, &holder) && holder.pid != 0) {
      const ZrPortUser named = ZrFindPortUser(settings_.port, settings_.address);
      who += " (pid " + std::to_string(holder.pid) +
             (named.pid == holder.pid ? ", '" + named.program + "'" : std::string()) + ")";
    }
    close(link);
    return ZrStatus::Error(
        ZrErrc::kSystem,
        answered ? who + " ended while this one joined it"
                 : who +
                       " did not answer within 2 s: if it is stopped (Ctrl-Z), let it go on "
                       "(fg) or end it",
        answered ? 0 : ETIMEDOUT);
  }
  if (answer.header.magic != kMagic) {
    close(link);
    return ZrStatus::Error(ZrErrc::kSystem, "the program holding " + port +
                                                " speaks another version of zrcomm's sharing");
  }
  if (answer.header.kind == kRefusal) {
    close(link);
    return ZrStatus::Error(ZrErrc::kAddressInUse,
                           std::string(answer.text, static_cast<size_t>(got) - sizeof(Header)),
                           EACCES);
  }
  ucred holder{};
  const bool trusted =
      PeerCredentials(link, &holder) && (holder.uid == geteuid() || holder.uid == 0 ||
                                         (hasGroup_ && PeerInGroup(link, holder.gid, group_)));
  if (answer.header.kind != kWelcome || !trusted) {
    close(link);
    return ZrStatus::Error(
        ZrErrc::kAddressInUse,
        port + " is shared by pid " + std::to_string(holder.pid) + " of " + UserName(holder.uid) +
            ", whose datagrams this program does not take: only a holder of its own user, of "
            "root or of the group named by ZRCOMM_SHARE_GROUP is trusted; stop that program, "
            "or set ZRCOMM_SHARE_GROUP to a group that both users are in",
        EACCES);
  }
  ZrStatus status;
  const int sender = settings_.makeSocket(&status);
  if (sender < 0) {
    close(link);
    return status;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr = settings_.address;
  socklen_t size = sizeof local;
  if (bind(sender, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      getsockname(sender, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
    const int error = errno;
    close(sender);
    close(link);
    return SystemError("cannot bind a UDP socket to send from", error);
  }
  link_ = link;
  send_ = sender;
  sendPort_ = ntohs(local.sin_port);
  granted_ = static_cast<int>(answer.header.value);
  holding_ = false;
  Watch(link_, true);
  Watch(send_, true);
  return ZrStatus::Ok();
}

void ZrReplyPortShare::Release() {
  if (relayThread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
    relayThread_.join();
  }
  // The port first: a joiner that sees its link end binds it at once.
  if (udp_ >= 0) close(udp_);
  udp_ = -1;
  relay_.reset();  // closes the joined programs' links
  for (int* fd : {&listener_, &wake_, &ownWrite_, &ownRead_, &link_, &send_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  holding_ = false;
  relayed_ = false;
  ownPending_ = 0;
}

int ZrReplyPortShare::ReadRelayed(int fd, ZrReceiveBatch& batch, int first, int count,
                                  bool* ended) {
  const size_t slots = static_cast<size_t>(count);
  if (messages_.size() < slots) {
    headers_.resize(slots * sizeof(Header));
    vectors_.resize(2 * slots);
    messages_.resize(slots);
  }
  for (size_t i = 0; i < slots; ++i) {
    vectors_[2 * i] = iovec{&headers_[i * sizeof(Header)], sizeof(Header)};
    vectors_[2 * i + 1] = iovec{batch.Data(static_cast<size_t>(first) + i), size_t{kZrMaxDatagram}};
    messages_[i] = mmsghdr{};
    messages_[i].msg_hdr.msg_iov = &vectors_[2 * i];
    messages_[i].msg_hdr.msg_iovlen = 2;
  }
  const int got =
      recvmmsg(fd, messages_.data(), static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
  if (got < 0) {
    if (errno == ECONNRESET) *ended = true;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNRESET ? 0
                                                                                            : -1;
  }
  // A message shorter than its header is the end of the link (a read at
  // the end returns nothing).
  if (got == 0) *ended = true;
  for (int i = 0; i < got; ++i) {
    const size_t s = static_cast<size_t>(i);
    Header header;
    std::memcpy(&header, &headers_[s * sizeof(Header)], sizeof header);
    if (messages_[s].msg_len < sizeof(Header) || header.magic != kMagic ||
        header.kind != kDatagram) {
      *ended = true;
      return i;
    }
    dropped_ += header.dropped;
    // The length is that of the bytes that came; only a datagram cut at
    // the most a datagram may have is longer than what came of it.
    const size_t carried = messages_[s].msg_len - sizeof(Header);
    const bool cut = header.truncated != 0 && carried == static_cast<size_t>(kZrMaxDatagram);
    batch.Fill(static_cast<size_t>(first) + s, header.from, header.to, header.interfaceIndex,
               cut ? std::max<size_t>(header.value, carried) : carried, cut);
  }
  return got;
}

int ZrReplyPortShare::Receive(ZrReceiveBatch& batch, int first, int count, ZrStatus* status) {
  const auto failed = [status](const char* what) {
    if (status != nullptr) *status = SystemError(what, errno);
    return -1;
  };
  bool ended = false;
  if (holding_) {
    if (!relayed_ && ownPending_ <= 0) {
      std::lock_guard<std::mutex> lock(portMutex_);
      if (!relayed_ && ownPending_ <= 0) {
        int got = batch.ReceiveFrom(udp_, first, count);
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          // A send's error, reported late, fails one read; the datagrams wait.
          const int error = errno;
          if (DrainSendErrors() > 0) {
            got = batch.ReceiveFrom(udp_, first, count);
          } else {
            errno = error;
          }
        }
        if (got >= 0) return got;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        return failed("cannot receive datagrams");
      }
    }
    const int got = ReadRelayed(ownRead_, batch, first, count, &ended);
    if (got < 0) return failed("cannot receive datagrams from the relay");
    ownPending_ -= got;
    return got;
  }
  int got = ReadRelayed(link_, batch, first, count, &ended);
  if (got < 0) return failed("cannot receive datagrams from the program holding the port");
  if (ended) {
    // The holder has gone: this endpoint holds the port now, or joins the
    // one that took it. What arrived meanwhile is lost; retries cover it.
    Release();
    const ZrStatus taken = Establish(true);
    if (!taken) {
      if (status != nullptr) *status = taken;
      return -1;
    }
    return got;
  }
  // Peers that answer the sender's port rather than the reply port reach
  // the socket this endpoint sends from.
  if (got < count) {
    const int own = batch.ReceiveFrom(send_, first + got, count - got);
    if (own > 0) got += own;
    // A failed read of it is a send's error, reported late.
    if (own < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) DrainSendErrors();
  }
  return got;
}

int ZrReplyPortShare::DrainSendErrors() {
  const int fd = SendDescriptor();
  if (fd < 0) return 0;
  std::lock_guard<std::mutex> lock(sendErrorsMutex_);
  return zrcomm::discovery::DrainSendErrors(fd, &sendErrors_, &sendErrorsDropped_);
}

void ZrReplyPortShare::TakeSendErrors(std::vector<ZrStatus>* into, uint64_t* dropped) {
  DrainSendErrors();
  std::lock_guard<std::mutex> lock(sendErrorsMutex_);
  for (ZrStatus& error : sendErrors_) {
    if (into->size() < zrcomm::discovery::kMaxSendErrors) {
      into->push_back(std::move(error));
    } else {
      ++*dropped;
    }
  }
  sendErrors_.clear();
  *dropped += sendErrorsDropped_;
  sendErrorsDropped_ = 0;
}

void ZrReplyPortShare::RunRelay() {
  Relay& relay = *relay_;
  for (size_t i = 0; i < static_cast<size_t>(kRelayBatch); ++i) {
    relay.vectors[2 * i] = iovec{&relay.headers[i], sizeof(Header)};
    relay.messages[i] = mmsghdr{};
    relay.messages[i].msg_hdr.msg_iov = &relay.vectors[2 * i];
    relay.messages[i].msg_hdr.msg_iovlen = 2;
  }
  std::vector<pollfd> waits;
  for (;;) {
    waits.clear();
    waits.push_back({wake_, POLLIN, 0});
    waits.push_back({listener_, POLLIN, 0});
    waits.push_back({relayed_ ? udp_ : -1, POLLIN, 0});
    for (const Peer& peer : relay.peers) waits.push_back({peer.fd, POLLIN, 0});
    if (poll(waits.data(), waits.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[0].revents != 0) return;
    // Peers first: one that has gone is not passed datagrams.
    for (size_t p = relay.peers.size(); p-- > 0;) {
      if (waits[3 + p].revents == 0) continue;
      Peer& peer = relay.peers[p];
      Header hello;
      const ssize_t got = recv(peer.fd, &hello, sizeof hello, MSG_DONTWAIT);
      bool keep = false;
      if (!peer.welcomed && got == static_cast<ssize_t>(sizeof hello) && hello.magic == kMagic &&
          hello.kind == kHello) {
        keep = Admit(peer, hello.value);
      } else if (peer.welcomed && got < 0 && errno == EAGAIN) {
        keep = true;
      }
      if (!keep) {
        close(peer.fd);
        relay.peers.erase(relay.peers.begin() + static_cast<std::ptrdiff_t>(p));
      }
    }
    if (waits[1].revents != 0) {
      for (;;) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        Peer peer;
        peer.fd = fd;
        if (!PeerCredentials(fd, &peer.credentials)) {
          close(fd);
          continue;
        }
        relay.peers.push_back(peer);
      }
    }
    const bool joined = std::any_of(relay.peers.begin(), relay.peers.end(),
                                    [](const Peer& peer) { return peer.welcomed; });
    if (joined != relayed_) {
      // Whoever reads the port changes only between two reads of it.
      std::lock_guard<std::mutex> lock(portMutex_);
      relayed_ = joined;
      Watch(udp_, !joined);
    }
    if (waits[2].revents & POLLERR) DrainSendErrors();
    if (relayed_ && (waits[2].revents & POLLIN) != 0) Forward();
  }
}

bool ZrReplyPortShare::Admit(Peer& peer, uint32_t wanted) {
  const ucred& who = peer.credentials;
  const bool allowed =
      who.uid == geteuid() || who.uid == 0 || (hasGroup_ && PeerInGroup(peer.fd, who.gid, group_));
  if (!allowed) {
    const std::string holder = UserName(geteuid());
    const std::string group = hasGroup_ ? "group '" + settings_.group + "'" : std::string();
    std::string text = PortText(settings_.port) + " is held by '" + program_invocation_short_name +
                       "' (pid " + std::to_string(getpid()) + ") of user " + holder +
                       ", which shares it only with programs of " + holder +
                       (geteuid() != 0 ? " or root" : "") +
                       (hasGroup_ ? " or of " + group : std::string()) + ": run this program as " +
                       holder + (hasGroup_ ? " or in " + group : std::string()) +
                       ", or start the holder with ZRCOMM_SHARE_GROUP (shareGroup in its "
                       "endpoint options) set to a group that " +
                       UserName(who.uid) + " is in";
    text.resize(std::min<size_t>(text.size(), 1024));
    Header refusal;
    refusal.kind = kRefusal;
    iovec parts[2] = {{&refusal, sizeof refusal}, {text.data(), text.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    sendmsg(peer.fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    return false;
  }
  // From the welcome on, the joiner must miss nothing: the relay reads
  // the port before it is told.
  if (!relayed_) {
    std::lock_guard<std::mutex> lock(portMutex_);
    relayed_ = true;
    Watch(udp_, false);
  }
  Header welcome;
  welcome.kind = kWelcome;
  welcome.value = static_cast<uint32_t>(SetSendRoom(peer.fd, static_cast<int>(wanted)));
  if (send(peer.fd, &welcome, sizeof welcome, MSG_DONTWAIT | MSG_NOSIGNAL) !=
      static_cast<ssize_t>(sizeof welcome)) {
    return false;
  }
  peer.welcomed = true;
  return true;
}

void ZrReplyPortShare::Forward() {
  Relay& relay = *relay_;
  ZrReceiveBatch& batch = relay.batch;
  for (int round = 0; round < kBatchesPerWake; ++round) {
    int count = 0;
    {
      std::lock_guard<std::mutex> lock(portMutex_);
      count = batch.ReceiveFrom(udp_, 0, kRelayBatch);
      // Counted before it is sent, so that this endpoint never reads the
      // port while its own datagrams still wait in the pair.
      if (count > 0) ownPending_ += count;
    }
    if (count <= 0) return;
    for (int i = 0; i < count; ++i) {
      const size_t s = static_cast<size_t>(i);
      const mmsghdr& received = batch.messages[s];
      Header& header = relay.headers[s];
      header = Header{};
      header.kind = kDatagram;
      header.value = received.msg_len;
      header.truncated = (received.msg_hdr.msg_flags & MSG_TRUNC) != 0 ? 1 : 0;
      header.from = batch.names[s];
      batch.Arrival(s, &header.to, &header.interfaceIndex);
      relay.vectors[2 * s + 1] =
          iovec{batch.Data(s), std::min<size_t>(received.msg_len, kZrMaxDatagram)};
    }
    const int own = relay.Pass(relay.own, count);
    ownPending_ -= count - std::max(own, 0);
    for (size_t p = relay.peers.size(); p-- > 0;) {
      Peer& peer = relay.peers[p];
      if (peer.welcomed && relay.Pass(peer, count) < 0) {
        close(peer.fd);
        relay.peers.erase(relay.peers.begin() + static_cast<std::ptrdiff_t>(p));
      }
    }
    for (int i = 0; i < count; ++i) batch.Rearm(static_cast<size_t>(i));
    if (count < kRelayBatch) return;
  }
}
