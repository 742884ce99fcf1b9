/*
 * Plays a set of devices from one thread and one UDP socket. The constructor starts the thread,
 * which stores the devices, binds and reports the result to Listening, then loops until Stop:
 * wait, drain the socket, send what is due. An information request only queues an answer, which
 * the sending step picks up once its time has come; an applied setting changes the device's
 * record, and with it the answers sent afterwards. Tests read arrivals, counts and records from
 * their own thread, under the mutex that the loop also takes.
 */
#include "fake_devices.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/layouts.h>
#include <zrcomm/udppacket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "datagrams.h"

namespace zrtest {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Text(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

constexpr int32_t kInformationType = 6;

// Every device hears these; any other destination is one address, which
// only the device there hears.
bool IsBroadcast(in_addr to) {
  return to.s_addr == htonl(INADDR_BROADCAST) || Text(to) == kFirstLink.broadcast ||
         Text(to) == kSecondLink.broadcast;
}

}  // namespace

// The identity and field07[3] keep only the low byte of n, so 1 and 257 share both, while the text
// in field05 holds the whole number. Clearing field05 first leaves no bytes of an earlier text
// after the new one.
ZrCommRequest FakeRecord(int n) {
  ZrCommRequest record = InformationReply();
  record.type = kInformationType;
  const unsigned char identity[6] = {0x02, 0x00, 0x5e, 0x00, 0x01, static_cast<unsigned char>(n)};
  std::memcpy(record.field14, identity, sizeof identity);
  std::memset(record.field05, 0, sizeof record.field05);
  std::snprintf(record.field05, sizeof record.field05, "device-%d", n);
  record.field07[3] = static_cast<unsigned char>(n);
  return record;
}

// The mutex guards the devices and arrivals, which other threads read. The serving thread alone
// uses fd and the two codecs while it runs; the destructor touches fd only after joining it.
struct FakeDevices::State {
  struct Device {
    FakeDevice setup;
    int answers = 0;
    int repeats = 0;
    // Set by the first information request and never cleared, so further requests do not start a
    // second series.
    bool repeating = false;
    bool silent = false;
  };
  struct Due {
    int64_t atMs;
    size_t device;
    sockaddr_in to;
    bool repeat;
  };
  mutable std::mutex mutex;
  std::vector<Device> devices;
  std::vector<DeviceArrival> arrivals;
  std::vector<Due> due;
  uint16_t replyPort;
  int fd = -1;
  UDPPacket composer;
  UDPUnpacket parser;
};

// thread_ is the last member, so the state, the promise and the stop flag exist before Serve can
// use them; keep it last in the class.
FakeDevices::FakeDevices(std::vector<FakeDevice> devices, uint16_t replyPort)
    : state_(std::make_unique<State>()),
      boundResult_(bound_.get_future()),
      thread_([this, devices = std::move(devices), replyPort]() mutable {
        {
          std::lock_guard<std::mutex> lock(state_->mutex);
          for (FakeDevice& fake : devices) state_->devices.push_back(State::Device{fake});
          state_->replyPort = replyPort;
        }
        Serve();
      }) {}

// Serve uses the socket until it returns, so the close has to follow the join. fd is still -1 when
// the thread could not join the device namespace.
FakeDevices::~FakeDevices() {
  Stop();
  thread_.Join();
  if (state_->fd >= 0) close(state_->fd);
}

// The promise is never set when the thread cannot join the device namespace, so the wait then ends
// after 5 seconds with false. get() uses up the future: call this once per object.
bool FakeDevices::Listening() {
  if (boundResult_.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return false;
  return boundResult_.get();
}

void FakeDevices::Stop() {
  stop_.store(true);
}

std::vector<DeviceArrival> FakeDevices::Arrivals() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->arrivals;
}

std::vector<DeviceArrival> FakeDevices::ArrivalsOfType(int32_t type) const {
  std::vector<DeviceArrival> chosen;
  // Arrivals() hands out a copy, so moving elements out of it leaves the stored list whole.
  for (DeviceArrival& arrival : Arrivals()) {
    if (arrival.record && arrival.record->type == type) chosen.push_back(std::move(arrival));
  }
  return chosen;
}

int FakeDevices::AnswersSent(size_t device) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->devices.at(device).answers;
}

ZrCommRequest FakeDevices::Record(size_t device) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->devices.at(device).setup.record;
}

void FakeDevices::Serve() {
  State& s = *state_;
  s.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int on = 1;
  // The address stays INADDR_ANY, so that one socket hears the broadcasts and every device's
  // address; IP_PKTINFO tells them apart on arrival.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kZrDevicePort);
  const bool bound = s.fd >= 0 && setsockopt(s.fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0 &&
                     setsockopt(s.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
                     bind(s.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  bound_.set_value(bound);
  if (!bound) return;

  std::vector<unsigned char> buffer(65536);
  while (!stop_.load()) {
    // Sleeps until the earliest due answer but at most 10 ms, which also bounds how long a quiet
    // loop takes to notice Stop. With answers due in 25 and 4 ms, waitMs goes 10, 10, 4; an
    // overdue one makes it 0.
    int waitMs = 10;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      for (const State::Due& due : s.due) {
        waitMs = static_cast<int>(std::clamp<int64_t>(due.atMs - NowMs(), 0, waitMs));
      }
    }
    pollfd waiter{s.fd, POLLIN, 0};
    poll(&waiter, 1, waitMs);

    for (;;) {
      sockaddr_in sender{};
      iovec data{buffer.data(), buffer.size()};
      alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
      msghdr message{};
      message.msg_name = &sender;
      message.msg_namelen = sizeof sender;
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t received = recvmsg(s.fd, &message, MSG_DONTWAIT);
      // An empty queue ends the drain. A datagram without payload gives 0 and is still recorded.
      if (received < 0) break;

      DeviceArrival arrival;
      arrival.bytes.assign(buffer.begin(), buffer.begin() + received);
      arrival.from = Text(sender.sin_addr);
      arrival.fromPort = ntohs(sender.sin_port);
      in_addr to{};
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          in_pktinfo info;
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          to = info.ipi_addr;
          char name[IF_NAMESIZE] = {};
          if (if_indextoname(static_cast<unsigned>(info.ipi_ifindex), name) != nullptr) {
            arrival.interfaceName = name;
          }
        }
      }
      arrival.to = Text(to);
      if (s.parser.UDPUnpacketParse(arrival.bytes.data(), static_cast<int>(received)) == kOk) {
        ZrCommRequest record;
        s.parser.UDPUnpacketGet(record);
        arrival.record = std::move(record);
      }

      // Held until the arrival is stored, so a test that sees a setting among the arrivals also
      // finds its effect in Record.
      std::lock_guard<std::mutex> lock(s.mutex);
      if (arrival.record) {
        const ZrCommRequest& request = *arrival.record;
        const bool broadcast = IsBroadcast(to);
        for (size_t i = 0; i < s.devices.size(); ++i) {
          State::Device& device = s.devices[i];
          if (device.silent || (!broadcast && device.setup.address.s_addr != to.s_addr)) continue;
          if (!device.setup.onlyInterface.empty() &&
              device.setup.onlyInterface != arrival.interfaceName) {
            continue;
          }
          if (request.type == kInformationType) {
            sockaddr_in requester = sender;
            requester.sin_port = htons(s.replyPort);
            // With no delay the answer leaves in this same pass, as the sending step follows the
            // drain.
            s.due.push_back(State::Due{NowMs() + device.setup.delayMs, i, requester, false});
            if (device.setup.repeatEveryMs > 0 && !device.repeating) {
              device.repeating = true;
              s.due.push_back(State::Due{NowMs() + device.setup.repeatEveryMs, i, requester, true});
            }
            continue;
          }
          const ZrLayout* layout = ZrFindLayout(request.type);
          // A broadcast setting gets this far for every device that hears it; only the one whose
          // field14 equals the request's field04 acts on it.
          const bool addressed = std::memcmp(request.field04, device.setup.record.field14,
                                             sizeof request.field04) == 0;
          if (layout == nullptr || !addressed || request.type == kInformationType) continue;
          if (device.setup.onSetting == OnSetting::kFallSilent) device.silent = true;
          if (device.setup.onSetting != OnSetting::kApply) continue;
          // Copies just the members that the layout lists for this type; the rest of the record
          // keeps its values.
          for (int b = 0; b < layout->bodyCount; ++b) {
            const ZrFieldInfo* row = ZrFindField(layout->body[b]);
            if (row == nullptr || row->In(request) == nullptr) continue;
            std::memcpy(row->In(device.setup.record), row->In(request), row->memberSize);
          }
          // Reads the record, not the request: after a setting whose body lacks field07, the
          // device takes the address its record already held.
          if (device.setup.movesToNewAddress) {
            std::memcpy(&device.setup.address, device.setup.record.field07,
                        sizeof device.setup.address);
          }
        }
      }
      s.arrivals.push_back(std::move(arrival));
    }

    std::lock_guard<std::mutex> lock(s.mutex);
    const int64_t now = NowMs();
    std::vector<State::Due> later;
    for (const State::Due& due : s.due) {
      State::Device& device = s.devices[due.device];
      if (due.atMs > now) {
        later.push_back(due);
        continue;
      }
      // Falling silent also drops answers queued before the setting came, and ends a running
      // series.
      if (device.silent) continue;
      // Composed at sending time, so a setting applied during the delay already shows in the
      // answer.
      if (s.composer.UDPPacketCompose(device.setup.record) != kOk) continue;
      alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
      iovec data{const_cast<unsigned char*>(s.composer.Data()),
                 static_cast<size_t>(s.composer.Length())};
      msghdr message{};
      sockaddr_in to = due.to;
      message.msg_name = &to;
      message.msg_namelen = sizeof to;
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&message);
      c->cmsg_level = IPPROTO_IP;
      c->cmsg_type = IP_PKTINFO;
      c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
      in_pktinfo info{};
      // On sending, ipi_spec_dst picks the source address, which lets one socket answer as many
      // devices.
      info.ipi_spec_dst = device.setup.address;
      std::memcpy(CMSG_DATA(c), &info, sizeof info);
      if (sendmsg(s.fd, &message, 0) >= 0) ++device.answers;
      // The 2000th repeat brings the count to kMaxRepeats and is not queued again. The next one is
      // timed from this pass, so a late repeat shifts the series instead of causing a burst.
      if (due.repeat && ++device.repeats < kMaxRepeats) {
        later.push_back(State::Due{now + device.setup.repeatEveryMs, due.device, due.to, true});
      }
    }
    s.due = std::move(later);
  }
}

}  // namespace zrtest
