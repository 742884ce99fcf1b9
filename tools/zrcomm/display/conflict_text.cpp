/*
 * Turns a ZrConflicts into a JSON list, a phrase for one line, or totals for a closing summary.
 * ConflictJson and ConflictText test the same two conditions in the same order, shared address and
 * then subnet, so a device with both kinds shows both. ConflictTally gathers its state over calls
 * to Count, and Print only reads it, so the counting has to be finished before Print runs. A kind
 * with no devices prints no line.
 */
#include "display/conflict_text.h"

#include <algorithm>

#include <zrcomm/hex.h>

namespace zrtool {

namespace {

constexpr size_t kListedInSummary = 5;

std::string SubnetText(const ZrLocalAddress& link) {
  return ZrAddressText(link.address) + "/" + std::to_string(link.prefix);
}

// The total is separate from the items so that a caller may keep just the first few and still get
// the dots: five stored texts with a total of 7 print as five and ", ...", and with a total of 5
// they print without it.
std::string Listed(const std::vector<std::string>& items, size_t total) {
  std::string text;
  for (size_t i = 0; i < items.size() && i < kListedInSummary; ++i) {
    text += (i == 0 ? "" : ", ") + items[i];
  }
  if (total > kListedInSummary) text += ", ...";
  return text;
}

std::string Devices(size_t n) {
  return std::to_string(n) + (n == 1 ? " device" : " devices");
}

}  // namespace

Json ConflictJson(const ZrConflicts& conflicts) {
  Json list = Json::array();
  if (!conflicts.sharedWith.empty()) {
    Json with = Json::array();
    for (const auto& identity : conflicts.sharedWith) with.push_back(ZrColonHex(identity));
    list.push_back(Json{
        {"kind", "shared-address"}, {"address", ZrAddressText(conflicts.address)}, {"with", with}});
  }
  if (conflicts.outsideSubnet) {
    list.push_back(Json{{"kind", "outside-subnet"},
                        {"address", ZrAddressText(conflicts.address)},
                        {"interface", conflicts.link.interfaceName},
                        {"subnet", SubnetText(conflicts.link)}});
  }
  return list;
}

std::string ConflictText(const ZrConflicts& conflicts) {
  std::string text;
  if (!conflicts.sharedWith.empty()) {
    std::vector<std::string> with;
    for (const auto& identity : conflicts.sharedWith) with.push_back(ZrColonHex(identity));
    text = "address " + ZrAddressText(conflicts.address) + " also at " + Listed(with, with.size());
  }
  if (conflicts.outsideSubnet) {
    text += (text.empty() ? "" : "; ") + ZrAddressText(conflicts.address) + " is outside " +
            conflicts.link.interfaceName + "'s subnet " + SubnetText(conflicts.link);
  }
  return text;
}

void ConflictTally::Count(const ZrDevice& device, const ZrConflicts& conflicts) {
  if (!conflicts.sharedWith.empty()) {
    ++shared;
    const std::string address = ZrAddressText(conflicts.address);
    if (std::find(sharedAddresses.begin(), sharedAddresses.end(), address) ==
        sharedAddresses.end()) {
      sharedAddresses.push_back(address);
    }
  }
  if (conflicts.outsideSubnet) {
    ++outside;
    // Listed shows no more than this many, so later texts are not built. The count above still
    // includes them, and Print passes it as the total, which brings the dots.
    if (outsideDevices.size() < kListedInSummary) {
      outsideDevices.push_back(
          ZrColonHex(device.identity) + " at " + ZrAddressText(conflicts.address) + " on " +
          conflicts.link.interfaceName + " (" + SubnetText(conflicts.link) + ")");
    }
  }
}

void ConflictTally::Print(std::ostream& out, const std::string& prefix) const {
  if (shared > 0) {
    out << prefix << Devices(shared) << " share an address with another device (marked "
        << kConflictMarker << "): " << Listed(sharedAddresses, sharedAddresses.size()) << "\n";
  }
  if (outside > 0) {
    out << prefix << Devices(outside) << (outside == 1 ? " has" : " have")
        << " an address outside the subnet of the link " << (outside == 1 ? "it" : "they")
        << " answered on (marked " << kConflictMarker << "): " << Listed(outsideDevices, outside)
        << "\n";
  }
}

}  // namespace zrtool
