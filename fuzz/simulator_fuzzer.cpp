// zrcomm simulate's handling of a request, without sockets: the input's
// first byte picks the destination (the limited broadcast, the subnet's
// broadcast, one of four devices or an address of none), the rest is the
// datagram. It goes through the endpoint's checks (the length, the cheap
// check that its fields belong to its type, ZrDecoder) to four simulated
// devices, as the responder hands it over. Replies must answer valid
// information requests alone, one per device reached; a device may change
// only for a network setting that reached it and named its identity.
#include <arpa/inet.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/datagram.h>
#include <zrcomm/endpoint.h>
#include <zrcomm/responder.h>
#include <zrcomm/roles.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quiet_log.h"
#include "simulator/device_room.h"
#include "tool_support.h"

namespace {

using zrfuzz::Fail;

constexpr int kDevices = 4;

in_addr Address(const char* text) {
  in_addr address{};
  inet_pton(AF_INET, text, &address);
  return address;
}

// The arrival that the endpoint makes of the bytes.
ZrArrival Arrive(const unsigned char* data, size_t size, in_addr to) {
  static ZrDecoder decoder;
  ZrArrival arrival;
  arrival.from.sin_family = AF_INET;
  arrival.from.sin_addr = Address("198.18.0.1");
  arrival.from.sin_port = htons(kZrHostPort);
  arrival.to = to;
  arrival.interfaceName = "zsim";
  arrival.size = size;
  arrival.data = data;
  arrival.outcome = ZrOutcome::kRefused;
  if (size > static_cast<size_t>(kZrMaxDatagram)) {
    arrival.truncated = true;
    arrival.reason = "longer than a datagram may be";
  } else if (ZrFieldsBelongToType(data, size, &arrival.reason)) {
    const ZrStatus decoded = decoder.Decode(data, size, &arrival.record);
    arrival.result = decoded.detail;
    arrival.reason = decoded.reason;
    if (decoded) arrival.outcome = ZrOutcome::kAccepted;
  }
  return arrival;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  zrtool::SetSimulatorLogOn(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kDestinations[] = {"255.255.255.255", "198.18.255.255", "198.18.1.1",
                                              "198.18.1.2",      "198.18.1.3",     "198.18.1.4",
                                              "198.18.9.9"};
  const size_t pick = data[0] % (sizeof kDestinations / sizeof kDestinations[0]);
  const int reached = pick < 2 ? kDevices : pick < 6 ? 1 : 0;

  zrtool::DeviceRoom room(Address("198.18.1.1"), kDevices, {Address("198.18.255.255")});
  const ZrFieldInfo* identity = ZrFindField(kZrIdentityFieldId);
  const ZrFieldInfo* addressee = ZrFindField(kZrAddresseeFieldId);
  std::vector<std::vector<unsigned char>> before;
  std::vector<std::vector<unsigned char>> identities;
  for (size_t i = 0; i < room.Count(); ++i) {
    std::vector<unsigned char> reply;
    if (!zrfuzz::Compose(room.Device(i).State(), &reply))
      Fail("a device's record does not compose");
    before.push_back(reply);
    const unsigned char* own = identity->In(room.Device(i).State());
    identities.emplace_back(own, own + identity->memberSize);
  }

  const ZrArrival arrival = Arrive(data + 1, size - 1, Address(kDestinations[pick]));
  ZrResponder::RepliesTo([&room](const ZrArrival& request,
                                 ZrResponder::Replies& replies) { room.Handle(request, replies); },
                         arrival);

  const bool accepted = arrival.outcome == ZrOutcome::kAccepted;
  const int32_t type = arrival.record.type;
  const int64_t expected = accepted && type == kZrInformationType ? reached : 0;
  if (room.RepliesAdded() != expected) {
    Fail("the devices added " + std::to_string(room.RepliesAdded()) + " replies, not " +
         std::to_string(expected) +
         (accepted ? " to a type-" + std::to_string(type) + " request"
                   : " to a refused datagram: " + arrival.reason));
  }

  int changed = 0;
  for (size_t i = 0; i < room.Count(); ++i) {
    std::vector<unsigned char> after;
    if (!zrfuzz::Compose(room.Device(i).State(), &after)) {
      Fail("device " + std::to_string(i + 1) + " took a setting that leaves it unable to answer");
    }
    if (after == before[i]) continue;
    ++changed;
    const bool addressed =
        addressee->memberSize == identity->memberSize &&
        std::memcmp(addressee->In(arrival.record), identities[i].data(), identities[i].size()) == 0;
    const bool reachedIt = pick < 2 || pick == i + 2;
    if (!accepted || !ZrIsNetworkSettingType(type) || !reachedIt || !addressed) {
      Fail("device " + std::to_string(i + 1) + " changed for a request that was not its setting");
    }
  }
  if (changed > 1) Fail("one setting changed " + std::to_string(changed) + " devices");
  return 0;
}
