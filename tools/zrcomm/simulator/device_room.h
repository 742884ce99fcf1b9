// The simulated devices together: which of them a request reaches (by the
// address it was sent to), what each answers and which setting each takes.
// The responder hands every arrival to Handle; the replies it adds go out
// from each device's own address.
#ifndef ZRCOMM_TOOLS_ZRCOMM_SIMULATOR_DEVICE_ROOM_H
#define ZRCOMM_TOOLS_ZRCOMM_SIMULATOR_DEVICE_ROOM_H

#include <netinet/in.h>
#include <zrcomm/responder.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "simulator/simulated_device.h"

namespace zrtool {

class DeviceRoom {
 public:
  // `count` devices at consecutive addresses from `base`. Throws ToolError
  // when the addresses run out or one is not an address of this host.
  DeviceRoom(in_addr base, int count);

  // The same devices without a look at the host: no address is checked,
  // and `broadcasts` are the destinations that reach every device besides
  // 255.255.255.255. For handing the room requests without sockets.
  DeviceRoom(in_addr base, int count, std::vector<in_addr> broadcasts);

  // The devices on standard output: a table, or one JSON object per line.
  void Print(std::ostream& out, bool json);

  // Composes every reply now, so that a burst goes out at the socket's
  // pace rather than the encoder's.
  void PrepareReplies();

  void Handle(const ZrArrival& request, ZrResponder::Replies& replies);

  // The device at `address` goes on answering but ignores every setting
  // addressed to it, as a device does whose settings are locked. Throws
  // ToolError when no device has that address.
  void Freeze(in_addr address);

  size_t Count() const { return devices_.size(); }
  const SimulatedDevice& Device(size_t index) const { return devices_[index]; }
  int64_t RequestsAccepted() const { return accepted_; }
  // Replies that Handle has added, over the room's life.
  int64_t RepliesAdded() const { return repliesAdded_; }

 private:
  void AddDevices(in_addr base, int count, bool requireLocal);
  bool IsBroadcast(in_addr destination) const;
  std::vector<size_t> Reached(in_addr destination) const;
  void ApplySetting(const ZrCommRequest& request, const std::vector<size_t>& reached,
                    const std::string& origin);

  std::vector<SimulatedDevice> devices_;
  std::unordered_map<uint32_t, size_t> byAddress_;
  std::vector<bool> frozen_;  // by device index
  std::vector<in_addr> broadcasts_;
  int64_t accepted_ = 0;
  int64_t repliesAdded_ = 0;
};

// A line on standard error, stamped with the time of day, unless the log
// is off.
void SimulatorLog(const std::string& text);
void SetSimulatorLogOn(bool on);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_SIMULATOR_DEVICE_ROOM_H
