// libzrcomm-discovery.
//
// Devices whose addresses cannot all work as they are: two devices that
// have the same address, and a device whose address lies outside the
// subnet of the host's link it answered on (the host reaches it only by
// broadcast there). One rule for every program that shows devices.
//
// A device's address, for this rule, is its configured address (the
// address member, field07) when set, else the address it answered from.
#ifndef ZRCOMM_CONFLICTS_H
#define ZRCOMM_CONFLICTS_H

#include <netinet/in.h>

#include <memory>
#include <vector>

#include "zrcomm/discovery.h"
#include "zrcomm/export.h"
#include "zrcomm/interfaces.h"

struct ZrConflicts {
  in_addr address{};  // the device's address, as the rule reads it
  // The identities of the other devices that have the same address, in
  // the order they were added.
  std::vector<std::vector<unsigned char>> sharedWith;
  // The address is in no subnet of any interface the device answered on
  // (an interface without an IPv4 address known does not count).
  bool outsideSubnet = false;
  // The host's address on the interface judged by (the first the device
  // answered on, or the one whose subnet holds its address).
  ZrLocalAddress link;

  bool Any() const { return !sharedWith.empty() || outsideSubnet; }
};

// The address a device says it has: its configured address when set,
// else the address it first answered from; zero when it has neither.
ZRCOMM_API in_addr ZrDeviceAddress(const ZrDevice& device, unsigned addressField = 7);

// The devices seen so far by address, so that each device's conflicts are
// known as soon as it is added (in constant time, for any number of them).
// Not thread-safe: one owner.
class ZRCOMM_API ZrConflictIndex {
 public:
  // `locals`: the host's addresses, to tell each link's subnets; empty to
  // list them now.
  explicit ZrConflictIndex(std::vector<ZrLocalAddress> locals = {}, unsigned addressField = 7);
  ~ZrConflictIndex();
  ZrConflictIndex(const ZrConflictIndex&) = delete;
  ZrConflictIndex& operator=(const ZrConflictIndex&) = delete;

  // Adds a device, or takes its new address when its identity is known.
  void Add(const ZrDevice& device);
  // Forgets a device (gone).
  void Remove(const std::vector<unsigned char>& identity);

  // The device's conflicts with every device added (itself excluded).
  ZrConflicts Of(const ZrDevice& device) const;
  // The identities of the devices added that have `address`.
  std::vector<std::vector<unsigned char>> At(in_addr address) const;
  // Whether `address` is in no subnet of the interface; false when the
  // interface has no IPv4 address among the host's.
  bool OutsideSubnet(in_addr address, unsigned interfaceIndex,
                     ZrLocalAddress* link = nullptr) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

#endif  // ZRCOMM_CONFLICTS_H
