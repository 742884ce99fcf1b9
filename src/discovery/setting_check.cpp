// The check of a network setting: each rule once, each finding naming the
// member and the value it is about.
#include "zrcomm/setting_check.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "zrcomm/hex.h"
#include "zrcomm/identity.h"
#include "zrcomm/member_forms.h"
#include "zrcomm/roles.h"

namespace {

// Members hold addresses in network order; the checks below work on host-order numbers, where
// masks and shifts apply directly. The bytes 255, 255, 255, 0 give 0xFFFFFF00.
uint32_t Host(const unsigned char* member) {
  return static_cast<uint32_t>(ZrBigEndianValue(member, 4));
}

std::string Dotted(uint32_t value) {
  in_addr address{};
  address.s_addr = htonl(value);
  return ZrAddressText(address);
}

// Prefix 24 gives 0xFFFFFF00. Prefix 0 is handled apart because shifting a 32-bit value by 32 is
// undefined.
uint32_t MaskOf(int prefix) {
  return prefix <= 0 ? 0 : ~uint32_t{0} << (32 - prefix);
}

// Adding 1 to an unbroken run of low ones clears them all. For 0xFFFFFF00 that is 0xFF and 0x100,
// with no bit in common; for 0xFF00FF00 it is 0x00FF00FF and 0x00FF0100, which share 0x00FF0000. A
// mask of 0 passes.
bool Contiguous(uint32_t mask) {
  return (~mask & (~mask + 1)) == 0;  // the zeros below the ones are all that is left
}

// Counts the leading ones and stops at the first zero, so 0xFF00FF00 gives 8: the result describes
// the whole mask only when Contiguous holds.
int PrefixOf(uint32_t mask) {
  int prefix = 0;
  for (uint32_t bit = uint32_t{1} << 31; bit != 0 && (mask & bit) != 0; bit >>= 1) ++prefix;
  return prefix;
}

bool Contains(const std::vector<unsigned>& ids, unsigned id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Falls back to a text because Label builds a std::string from the result, which null would break.
const char* MemberName(unsigned id) {
  const ZrFieldInfo* row = ZrFindField(id);
  return row != nullptr && row->member != nullptr ? row->member : "?";
}

std::string Label(unsigned id) {
  const ZrRoleInfo* role = ZrRoleOfField(id);
  std::string label = MemberName(id);
  if (role != nullptr) label += std::string(" (") + role->name + ")";
  return label;
}

void Add(std::vector<ZrSettingFinding>* findings, ZrFindingLevel level, unsigned id,
         std::string reason) {
  findings->push_back(ZrSettingFinding{level, id, std::move(reason)});
}

// Why no device may have `value` as its address or gateway, or empty.
std::string WhyNotAnAddress(uint32_t value, uint32_t mask) {
  if (value == 0) return "is 0.0.0.0";
  if ((value >> 24) == 127) return "is a loopback address";
  if ((value >> 28) == 14) return "is a multicast address";
  if (value == ~uint32_t{0}) return "is the limited broadcast address";
  // Prefixes 31 and 32 leave no room for a network or broadcast address, and a broken or zero mask
  // defines no subnet to judge by.
  if (Contiguous(mask) && PrefixOf(mask) <= 30 && PrefixOf(mask) > 0) {
    // ZrCheckSetting looks for the word "subnet" in this reason and the next to decide whether to
    // append the subnet, so keep it when rewording them, and out of the others.
    if ((value & ~mask) == 0) return "is the network address of its subnet";
    if ((value & ~mask) == ~mask) return "is the broadcast address of its subnet";
  }
  return "";
}

std::string Subnet(uint32_t address, uint32_t mask) {
  return Dotted(address & mask) + "/" + std::to_string(PrefixOf(mask));
}

// The host's address on the interface that the device answered on, whose
// subnet holds the address it answered from, else the first there.
const ZrLocalAddress* LinkAddress(const ZrSettingContext& context) {
  if (context.device == nullptr || context.locals == nullptr || context.device->reaches.empty()) {
    return nullptr;
  }
  // Only the first reach counts as the link, even if the device answered on several.
  const ZrReach& reach = context.device->reaches.front();
  const ZrLocalAddress* first = nullptr;
  for (const ZrLocalAddress& local : *context.locals) {
    if (local.interfaceIndex != reach.interfaceIndex) continue;
    if (first == nullptr) first = &local;
    const uint32_t mask = MaskOf(local.prefix);
    // The XOR leaves the bits in which the two addresses differ; none under the mask means the
    // same subnet.
    if (((ntohl(local.address.s_addr) ^ ntohl(reach.address.s_addr)) & mask) == 0) return &local;
  }
  return first;
}

void CheckText(const ZrFieldInfo& row, const unsigned char* bytes, size_t size, bool whole,
               std::vector<ZrSettingFinding>* findings) {
  // One byte is kept for the terminating zero: a member of 32 bytes holds 31 bytes of text.
  const size_t capacity = row.memberSize > 0 ? row.memberSize - 1u : 0u;
  // `whole` is false when no terminator was found within the member; the size is then only a lower
  // bound, hence "or more". The scan for control characters runs all the same.
  if (size > capacity || !whole) {
    Add(findings, ZrFindingLevel::kRefused, row.id,
        Label(row.id) + " is longer than its " + std::to_string(capacity) + " bytes (" +
            std::to_string(size) + (whole ? "" : " or more") + ")");
  }
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = bytes[i];
    // The control characters U+0080 to U+009F are 0xC2 followed by 0x80 to 0x9F in UTF-8. Those
    // second bytes also occur inside ordinary characters, so they count only after 0xC2.
    const bool c1 = c == 0xc2 && i + 1 < size && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0x9f;
    if (c < 0x20 || c == 0x7f || c1) {
      Add(findings, ZrFindingLevel::kRefused, row.id,
          Label(row.id) + " holds a control character at byte " + std::to_string(i + 1));
      // The first control character is enough; its position is counted from 1.
      return;
    }
  }
}

}  // namespace

// Takes the text before it is stored in a member, so its full length is known and reported however
// far it is over.
std::vector<ZrSettingFinding> ZrCheckSettingText(const ZrFieldInfo& row, const std::string& text) {
  std::vector<ZrSettingFinding> findings;
  CheckText(row, reinterpret_cast<const unsigned char*>(text.data()), text.size(), true, &findings);
  return findings;
}

std::vector<ZrSettingFinding> ZrCheckSetting(const ZrCommRequest& setting,
                                             const std::vector<unsigned>& changedFields,
                                             const ZrSettingContext& context) {
  std::vector<ZrSettingFinding> findings;
  for (unsigned id : changedFields) {
    const ZrFieldInfo* row = ZrFindField(id);
    if (row == nullptr || row->scope != ZrFieldScope::kRequest) continue;
    if (!ZrIsSingleText(row->encoding)) continue;
    const unsigned char* member = row->In(setting);
    // A text that fills its member has no terminator, so the search must stop at the member's
    // size; the size then equals memberSize and `whole` is false.
    const size_t size = strnlen(reinterpret_cast<const char*>(member), row->memberSize);
    CheckText(*row, member, size, size < row->memberSize, &findings);
  }

  const bool addressChanges = Contains(changedFields, kZrAddressFieldId);
  const bool maskChanges = Contains(changedFields, kZrNetmaskFieldId);
  const unsigned gateways[] = {kZrGatewayFieldId, kZrGateway2FieldId};
  const bool gatewayChanges = std::any_of(std::begin(gateways), std::end(gateways),
                                          [&](unsigned id) { return Contains(changedFields, id); });
  // Without a change to the network members, the values they already hold are not judged.
  if (!addressChanges && !maskChanges && !gatewayChanges) return findings;

  const ZrFieldInfo* addressRow = ZrFindField(kZrAddressFieldId);
  const ZrFieldInfo* maskRow = ZrFindField(kZrNetmaskFieldId);
  // Address and mask are both read even if just one changes, because each is judged against the
  // other.
  const uint32_t address = Host(addressRow->In(setting));
  const uint32_t mask = Host(maskRow->In(setting));
  const bool maskWell = Contiguous(mask);
  if (maskChanges && !maskWell) {
    Add(&findings, ZrFindingLevel::kRefused, kZrNetmaskFieldId,
        Label(kZrNetmaskFieldId) + " " + Dotted(mask) +
            " is not a netmask: its ones are not contiguous");
  }
  // Once the address or the mask is refused, what follows from them would
  // only repeat it.
  bool addressRefused = maskChanges && !maskWell;
  // A new mask can spoil an unchanged address: one ending in 128 is ordinary under 0xFFFFFF00 but
  // is the network address under 0xFFFFFF80.
  if (addressChanges || maskChanges) {
    if (const std::string why = WhyNotAnAddress(address, mask); !why.empty()) {
      addressRefused = true;
      Add(&findings, ZrFindingLevel::kRefused, kZrAddressFieldId,
          Label(kZrAddressFieldId) + " " + Dotted(address) + " " + why +
              (why.find("subnet") != std::string::npos ? " " + Subnet(address, mask) : ""));
    }
  }
  for (unsigned id : gateways) {
    const uint32_t gateway = Host(ZrFindField(id)->In(setting));
    if (gateway == 0) continue;  // no gateway
    // A gateway that does not change is not refused for its own value, but still goes on to the
    // subnet test below, since a new address or mask may leave it outside.
    if (Contains(changedFields, id)) {
      if (const std::string why = WhyNotAnAddress(gateway, mask); !why.empty()) {
        Add(&findings, ZrFindingLevel::kRefused, id,
            Label(id) + " " + Dotted(gateway) + " " + why +
                (why.find("subnet") != std::string::npos ? " " + Subnet(address, mask) : ""));
        continue;
      }
    }
    if (!addressRefused && ((gateway ^ address) & mask) != 0) {
      Add(&findings, ZrFindingLevel::kWarning, id,
          Label(id) + " " + Dotted(gateway) + " is outside the device's subnet " +
              Subnet(address, mask));
    }
  }
  // What follows concerns a new address alone and yields warnings, never refusals.
  if (!addressChanges || addressRefused) return findings;

  // Addresses in use: by another device discovered beside this one, or by
  // the host itself.
  const std::vector<unsigned char>* self =
      context.device != nullptr ? &context.device->identity : nullptr;
  if (context.others != nullptr && context.addressesInUse) {
    for (const ZrDevice& other : *context.others) {
      // The list may include the device being set, and its own address is no conflict. Without a
      // device in the context, every entry is compared.
      if (self != nullptr && other.identity == *self) continue;
      // The address a device is configured with and those it answered from can differ, so either
      // one counts as use.
      bool uses = Host(addressRow->In(other.Record())) == address;
      for (const ZrReach& reach : other.reaches) uses |= ntohl(reach.address.s_addr) == address;
      if (uses) {
        Add(&findings, ZrFindingLevel::kWarning, kZrAddressFieldId,
            Label(kZrAddressFieldId) + " " + Dotted(address) + " is already used by the device " +
                ZrIdentityText(other.identity));
        break;
      }
    }
  }
  if (context.locals != nullptr && context.addressesInUse) {
    for (const ZrLocalAddress& local : *context.locals) {
      if (ntohl(local.address.s_addr) == address) {
        Add(&findings, ZrFindingLevel::kWarning, kZrAddressFieldId,
            Label(kZrAddressFieldId) + " " + Dotted(address) + " is this host's address on " +
                local.interfaceName);
        break;
      }
    }
  }
  // Unlike the two checks above, this one does not depend on addressesInUse. It is skipped when no
  // link is known, and a link prefix of 0 never warns.
  if (const ZrLocalAddress* link = LinkAddress(context); link != nullptr) {
    const uint32_t linkMask = MaskOf(link->prefix);
    if (((ntohl(link->address.s_addr) ^ address) & linkMask) != 0) {
      Add(&findings, ZrFindingLevel::kWarning, kZrAddressFieldId,
          Label(kZrAddressFieldId) + " " + Dotted(address) + " is outside the subnet " +
              Subnet(ntohl(link->address.s_addr), linkMask) + " of " + link->interfaceName +
              ", the link the device answered on: the host reaches it there only by its "
              "interface, not by a route");
    }
  }
  return findings;
}

// `force` sets aside warnings only; a refusal always stands. Given one of each, the unforced error
// joins both reasons with "; " and adds the hint, while the forced one holds just the refusal.
ZrStatus ZrSettingVerdict(const std::vector<ZrSettingFinding>& findings, bool force) {
  std::string reasons;
  bool warned = false;
  for (const ZrSettingFinding& finding : findings) {
    if (finding.level == ZrFindingLevel::kWarning) {
      if (force) continue;
      warned = true;
    }
    reasons += (reasons.empty() ? "" : "; ") + finding.reason;
  }
  if (reasons.empty()) return ZrStatus::Ok();
  return ZrStatus::Error(ZrErrc::kCheckRefused,
                         reasons + (warned ? " (force it to send it all the same)" : ""));
}

const char* ZrFindingLevelText(ZrFindingLevel level) {
  return level == ZrFindingLevel::kRefused ? "refused" : "warning";
}
