// One simulated device: its information record, which it sends as its
// reply, and the network settings that requests may change.
#ifndef ZRCOMM_TOOLS_ZRCOMM_SIMULATOR_SIMULATED_DEVICE_H
#define ZRCOMM_TOOLS_ZRCOMM_SIMULATOR_SIMULATED_DEVICE_H

#include <netinet/in.h>
#include <zrcomm/records.h>

#include <string>
#include <vector>

namespace zrtool {

class SimulatedDevice {
 public:
  // Device `number` (1 and up) at `address`: its identity and its texts
  // are made from both, so that every device of a run is distinct.
  SimulatedDevice(in_addr address, int number);

  in_addr Address() const { return address_; }
  const ZrCommRequest& State() const { return state_; }

  // True when the request's addressee member holds this device's identity.
  bool IsAddressee(const ZrCommRequest& request) const;

  // Takes the members of the setting's body that the request carried (by
  // their presence bits; a member without one counts as carried) into the
  // device's own state; returns the names of those that changed.
  std::vector<std::string> Apply(const ZrCommRequest& request);

  // The information datagram that the device answers with.
  const std::vector<unsigned char>& Reply();

 private:
  in_addr address_;
  ZrCommRequest state_;
  std::vector<unsigned char> reply_;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_SIMULATOR_SIMULATED_DEVICE_H
