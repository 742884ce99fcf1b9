// Fake devices for the tests of the discovery layer, on a plain socket with
// the core codec (UDPPacket, UDPUnpacket) only, so that no fault of the
// layer can hide in the peer that checks it. They share one socket on the
// device port in the device namespace: a broadcast reaches every one of
// them, a unicast request only the device with that address, and each
// answers from its own address at the host's reply port. A request to an
// address where no device is goes unanswered.
#ifndef ZRCOMM_TESTS_DISCOVERY_FAKE_DEVICES_H
#define ZRCOMM_TESTS_DISCOVERY_FAKE_DEVICES_H

#include <netinet/in.h>
#include <zrcomm/endpoint.h>
#include <zrcomm/records.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "linked_namespaces.h"

namespace zrtest {

// What a device does with a network setting addressed to it (its field14
// in the setting's field04).
enum class OnSetting {
  kApply,       // takes every member of the setting's body
  kIgnore,      // keeps its settings and goes on answering
  kFallSilent,  // answers nothing any more
};

struct FakeDevice {
  in_addr address{};     // its answers leave from here
  ZrCommRequest record;  // what it answers an information request with
  int delayMs = 0;       // between a request and the answer
  // Once asked, it answers again this often, unasked, until it is stopped
  // (at most kMaxRepeats times); 0 answers only when asked.
  int repeatEveryMs = 0;
  OnSetting onSetting = OnSetting::kApply;
  // Hears only what arrives on this interface of the device namespace
  // ("zsim"), as a device on one link does; empty hears every link.
  std::string onlyInterface;
  // Applying a new address (field07), it answers from there from then on;
  // the address must be local to the device namespace.
  bool movesToNewAddress = false;
};

// An information record of the n-th fake device: every member recognisable,
// identity 02:00:5e:00:01:n, named "device-n".
ZrCommRequest FakeRecord(int n);

// A datagram that reached the devices' port.
struct DeviceArrival {
  std::vector<unsigned char> bytes;
  std::string from;
  uint16_t fromPort = 0;
  std::string to;  // its destination: a device's address or a broadcast
  std::string interfaceName;
  std::optional<ZrCommRequest> record;  // when the core codec accepts it
};

class FakeDevices {
 public:
  static constexpr int kMaxRepeats = 2000;

  explicit FakeDevices(std::vector<FakeDevice> devices, uint16_t replyPort = kZrHostPort);
  ~FakeDevices();
  FakeDevices(const FakeDevices&) = delete;
  FakeDevices& operator=(const FakeDevices&) = delete;

  // Waits until the socket is bound; false when it could not be.
  bool Listening();
  void Stop();

  std::vector<DeviceArrival> Arrivals() const;
  std::vector<DeviceArrival> ArrivalsOfType(int32_t type) const;
  int AnswersSent(size_t device) const;
  // The device's record now (after any setting it applied).
  ZrCommRequest Record(size_t device) const;

 private:
  struct State;
  void Serve();

  std::unique_ptr<State> state_;
  std::promise<bool> bound_;
  std::future<bool> boundResult_;
  std::atomic<bool> stop_{false};
  DeviceThread thread_;
};

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_DISCOVERY_FAKE_DEVICES_H
