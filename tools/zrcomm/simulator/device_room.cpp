/*
 * Holds a set of simulated devices at consecutive addresses and decides how they react to each
 * datagram passed to Handle. The destination address selects the devices reached; an information
 * request then adds one reply per device to the caller's collection, while a network setting
 * changes at most the one device it names. The room sends nothing itself and adds no delay.
 * Devices, their address index and their frozen marks share one numbering, so they have to grow
 * together.
 */
#include "simulator/device_room.h"

#include <arpa/inet.h>
#include <zrcomm/carried_members.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/hex.h>
#include <zrcomm/interfaces.h>
#include <zrcomm/roles.h>

#include <iostream>

#include "base/clock.h"
#include "base/errors.h"
#include "display/arrival_text.h"
#include "display/field_value.h"
#include "display/table.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

// Fails early, with advice, when an address is not one of this host's:
// replies could not be sent from it. Binding a free port there tells.
void RequireLocal(in_addr address) {
  ZrEndpointOptions probe;
  probe.port = 0;
  probe.bindAddress = address;
  ZrEndpoint endpoint;
  const ZrStatus bound = endpoint.Open(probe);
  if (!bound) {
    throw ToolError(ZrAddressText(address) + " is not an address of this host (" + bound.reason +
                    "): use a --base whose range the host has, such as 127.0.1.1 on loopback, "
                    "or add the addresses to an interface first");
  }
}

}  // namespace

namespace {
// One switch for the whole process: it silences the log of every room at once.
bool logOn = true;
}  // namespace

void SimulatorLog(const std::string& text) {
  if (logOn) std::cerr << TimeOfDay() << " zrcomm simulate: " << text << "\n";
}

void SetSimulatorLogOn(bool on) {
  logOn = on;
}

// Appends to devices_, byAddress_ and frozen_ in step, because an index found through the map is
// used in both lists. With `requireLocal`, the first address the host lacks ends the setup with an
// exception.
void DeviceRoom::AddDevices(in_addr base, int count, bool requireLocal) {
  const uint64_t first = ntohl(base.s_addr);
  if (first + static_cast<uint64_t>(count) - 1 > 0xFFFFFFFFu) {
    throw ToolError("the addresses from " + ZrAddressText(base) + " run out before " +
                    std::to_string(count) + " devices");
  }
  devices_.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    in_addr address{};
    address.s_addr = htonl(static_cast<uint32_t>(first + static_cast<uint64_t>(i)));
    if (requireLocal) RequireLocal(address);
    byAddress_[address.s_addr] = devices_.size();
    devices_.emplace_back(address, i + 1);
    frozen_.push_back(false);
  }
}

// Takes the broadcast addresses from the caller and skips the local check, so the room depends on
// no interface of the host.
DeviceRoom::DeviceRoom(in_addr base, int count, std::vector<in_addr> broadcasts)
    : broadcasts_(std::move(broadcasts)) {
  AddDevices(base, count, false);
}

// Requires every address to be the host's own and learns the broadcast addresses from its
// interfaces, once, at construction.
DeviceRoom::DeviceRoom(in_addr base, int count) {
  AddDevices(base, count, true);
  std::vector<ZrLocalAddress> locals;
  if (const ZrStatus listed = ZrListLocalAddresses(&locals); !listed) {
    throw ToolError(listed.reason);
  }
  for (const ZrLocalAddress& local : locals) {
    if (!local.canBroadcast) continue;
    if (local.broadcast.s_addr != 0) {
      broadcasts_.push_back(local.broadcast);
    } else if (local.prefix > 0 && local.prefix < 31) {
      // An address added without a broadcast address still has its
      // subnet's, which a directed broadcast is sent to.
      in_addr subnetBroadcast{};
      subnetBroadcast.s_addr = local.address.s_addr | htonl(0xFFFFFFFFu >> local.prefix);
      broadcasts_.push_back(subnetBroadcast);
    }
  }
}

void DeviceRoom::Print(std::ostream& out, bool json) {
  if (json) {
    for (SimulatedDevice& device : devices_) {
      Json line{{"address", ZrAddressText(device.Address())},
                {"record", RecordJson(device.State(), ZrMembersSent(device.State()))}};
      out << JsonText(line) << "\n";
    }
  } else {
    const ZrFieldInfo* identity = ZrFindField(kZrIdentityFieldId);
    Table table({"address", identity->member, "field11", "field13"});
    for (const SimulatedDevice& device : devices_) {
      table.AddRow({ZrAddressText(device.Address()),
                    MemberCellText(*identity, identity->In(device.State())), device.State().field11,
                    device.State().field13});
    }
    table.Print(out);
  }
  out.flush();
}

void DeviceRoom::PrepareReplies() {
  // The returned reply is dropped; the call is made so that composing happens here, ahead of the
  // first request.
  for (SimulatedDevice& device : devices_) device.Reply();
}

bool DeviceRoom::IsBroadcast(in_addr destination) const {
  if (destination.s_addr == htonl(INADDR_BROADCAST)) return true;
  for (const in_addr& broadcast : broadcasts_) {
    if (broadcast.s_addr == destination.s_addr) return true;
  }
  return false;
}

std::vector<size_t> DeviceRoom::Reached(in_addr destination) const {
  std::vector<size_t> reached;
  const auto found = byAddress_.find(destination.s_addr);
  // An exact match is tried first, so a device whose address equals a broadcast address is reached
  // alone. An unknown destination yields an empty list.
  if (found != byAddress_.end()) {
    reached.push_back(found->second);
  } else if (IsBroadcast(destination)) {
    for (size_t i = 0; i < devices_.size(); ++i) reached.push_back(i);
  }
  return reached;
}

void DeviceRoom::Handle(const ZrArrival& request, ZrResponder::Replies& replies) {
  const std::string origin = SenderText(request) + RouteText(request);
  if (request.outcome != ZrOutcome::kAccepted) {
    SimulatorLog("refused a datagram from " + origin + ": " + request.reason);
    return;
  }
  // Refused datagrams never get here, but accepted ones of an ignored type are counted too.
  ++accepted_;
  const ZrCommRequest& record = request.record;
  const std::vector<size_t> reached = Reached(request.to);
  if (record.type == kZrInformationType) {
    for (size_t index : reached) {
      SimulatedDevice& device = devices_[index];
      const std::vector<unsigned char>& reply = device.Reply();
      // Each reply carries its device's own address as the source, so one broadcast request
      // appears to be answered by many hosts.
      replies.AddDatagram(device.Address(), reply.data(), reply.size());
      ++repliesAdded_;
    }
    SimulatorLog("information request from " + origin + ": " + std::to_string(reached.size()) +
                 (reached.size() == 1 ? " device answers" : " devices answer"));
  } else if (ZrIsNetworkSettingType(record.type)) {
    ApplySetting(record, reached, origin);
  } else {
    SimulatorLog("ignored a type-" + std::to_string(record.type) + " request from " + origin);
  }
}

// Makes a device ignore network settings from now on. It goes on answering information requests,
// since only ApplySetting looks at the mark.
void DeviceRoom::Freeze(in_addr address) {
  const auto found = byAddress_.find(address.s_addr);
  if (found == byAddress_.end()) {
    throw ToolError("no simulated device has the address " + ZrAddressText(address));
  }
  frozen_[found->second] = true;
}

void DeviceRoom::ApplySetting(const ZrCommRequest& request, const std::vector<size_t>& reached,
                              const std::string& origin) {
  const ZrFieldInfo* addressee = ZrFindField(kZrAddresseeFieldId);
  const std::string what = "network setting (type " + std::to_string(request.type) + ") from " +
                           origin + " for " +
                           ZrColonHex(addressee->In(request), addressee->memberSize) + ": ";
  for (size_t index : reached) {
    SimulatedDevice& device = devices_[index];
    // The identity is compared before the frozen mark, so the log reports a frozen device only
    // when the setting was meant for it.
    if (!device.IsAddressee(request)) continue;
    if (frozen_[index]) {
      SimulatorLog(what + "device " + ZrAddressText(device.Address()) +
                   " is frozen and ignores it");
      // Ends the search as a change would: the request has found its addressee, and no later
      // device is tried.
      return;
    }
    const std::vector<std::string> changed = device.Apply(request);
    std::string names;
    for (const std::string& name : changed) names += (names.empty() ? "" : ", ") + name;
    SimulatorLog(what + "device " + ZrAddressText(device.Address()) +
                 (changed.empty() ? " keeps its settings" : " changed " + names));
    return;
  }
  SimulatorLog(what + "no device reached has that identity");
}

}  // namespace zrtool
