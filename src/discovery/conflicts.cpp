// The conflict rule over an index of devices by address.
#include "zrcomm/conflicts.h"

#include <arpa/inet.h>

#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "zrcomm/catalogue.h"

namespace {

// The standard library hashes strings but not byte vectors. Building from a range keeps zero
// bytes, so identities that differ after one stay distinct.
std::string Key(const std::vector<unsigned char>& identity) {
  return std::string(identity.begin(), identity.end());
}

// The mask is in host order: prefix 24 gives 1 << 8 = 256, less 1 is 255, inverted 0xffffff00. The
// ends are handled apart because a shift by 32 or by a negative count is undefined.
uint32_t MaskOf(int prefix) {
  return prefix <= 0 ? 0 : prefix >= 32 ? 0xffffffffu : ~((1u << (32 - prefix)) - 1);
}

}  // namespace

// The recorded member wins. If it is zero, or the field is not a request-level member of an
// address's size, the first way the device was heard stands in. Zero comes back when neither gives
// an address.
in_addr ZrDeviceAddress(const ZrDevice& device, unsigned addressField) {
  in_addr address{};
  const ZrFieldInfo* row = ZrFindField(addressField);
  if (row != nullptr && row->scope == ZrFieldScope::kRequest && row->memberSize == sizeof address) {
    std::memcpy(&address, row->In(device.Record()), sizeof address);
  }
  if (address.s_addr == 0 && !device.reaches.empty()) address = device.reaches.front().address;
  return address;
}

// The two maps mirror each other: an identity has one address in addressOf, and its order number
// leads to its entry in holders. Add and Drop must change both together.
struct ZrConflictIndex::State {
  std::vector<ZrLocalAddress> locals;
  unsigned addressField = 7;
  uint64_t added = 0;
  // identity -> (address, order of adding)
  std::unordered_map<std::string, std::pair<uint32_t, uint64_t>> addressOf;
  // address -> order of adding -> identity
  std::unordered_map<uint32_t, std::map<uint64_t, std::vector<unsigned char>>> holders;

  // Empty holder lists go too, so the map does not grow with addresses no longer held. An unknown
  // key changes nothing.
  void Drop(const std::string& key) {
    const auto found = addressOf.find(key);
    if (found == addressOf.end()) return;
    auto at = holders.find(found->second.first);
    if (at != holders.end()) {
      at->second.erase(found->second.second);
      if (at->second.empty()) holders.erase(at);
    }
    addressOf.erase(found);
  }
};

ZrConflictIndex::ZrConflictIndex(std::vector<ZrLocalAddress> locals, unsigned addressField)
    : state_(new State) {
  // A host whose addresses cannot be listed is judged without them.
  if (locals.empty()) static_cast<void>(ZrListLocalAddresses(&locals));
  state_->locals = std::move(locals);
  state_->addressField = addressField;
}

ZrConflictIndex::~ZrConflictIndex() = default;

void ZrConflictIndex::Add(const ZrDevice& device) {
  const in_addr address = ZrDeviceAddress(device, state_->addressField);
  const std::string key = Key(device.identity);
  const auto known = state_->addressOf.find(key);
  // An unchanged address keeps its place in the order; a new one puts the device last among that
  // address's holders.
  if (known != state_->addressOf.end() && known->second.first == address.s_addr) return;
  state_->Drop(key);
  if (address.s_addr == 0) return;
  const uint64_t order = ++state_->added;
  state_->addressOf[key] = {address.s_addr, order};
  state_->holders[address.s_addr][order] = device.identity;
}

void ZrConflictIndex::Remove(const std::vector<unsigned char>& identity) {
  state_->Drop(Key(identity));
}

std::vector<std::vector<unsigned char>> ZrConflictIndex::At(in_addr address) const {
  std::vector<std::vector<unsigned char>> identities;
  const auto at = state_->holders.find(address.s_addr);
  if (at == state_->holders.end()) return identities;
  for (const auto& [order, identity] : at->second) identities.push_back(identity);
  return identities;
}

// False also when no local address is known for the interface, as there is nothing to judge by;
// link is then left untouched.
bool ZrConflictIndex::OutsideSubnet(in_addr address, unsigned interfaceIndex,
                                    ZrLocalAddress* link) const {
  const ZrLocalAddress* first = nullptr;
  for (const ZrLocalAddress& local : state_->locals) {
    if (local.interfaceIndex != interfaceIndex) continue;
    const uint32_t mask = MaskOf(local.prefix);
    // Both sides go to host order because MaskOf's result is in it.
    if ((ntohl(local.address.s_addr) & mask) == (ntohl(address.s_addr) & mask)) {
      if (link != nullptr) *link = local;
      return false;
    }
    if (first == nullptr) first = &local;
  }
  if (first != nullptr && link != nullptr) *link = *first;
  return first != nullptr;
}

// The device itself need not be in the index; its own identity is left out of the sharers.
ZrConflicts ZrConflictIndex::Of(const ZrDevice& device) const {
  ZrConflicts conflicts;
  conflicts.address = ZrDeviceAddress(device, state_->addressField);
  if (conflicts.address.s_addr == 0) return conflicts;
  for (std::vector<unsigned char>& identity : At(conflicts.address)) {
    // At returned copies, so moving from them leaves the index intact.
    if (identity != device.identity) conflicts.sharedWith.push_back(std::move(identity));
  }
  // A device heard on several links is outside only when it is outside on
  // each of them: on one, at least, the host reaches it in its subnet.
  for (size_t i = 0; i < device.reaches.size(); ++i) {
    ZrLocalAddress link;
    const bool outside = OutsideSubnet(conflicts.address, device.reaches[i].interfaceIndex, &link);
    // The link is the first reach's unless a later one is inside: with reaches outside, outside,
    // inside, it is the third's.
    if (i == 0 || !outside) conflicts.link = link;
    if (!outside) {
      conflicts.outsideSubnet = false;
      break;
    }
    conflicts.outsideSubnet = true;
  }
  return conflicts;
}
