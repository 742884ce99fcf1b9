// Acceptance of a walked datagram: by its checksum when it carried one,
// otherwise by the presence bits that its request type requires.
#include "common/log.h"
#include "udppacket/layout_table.h"
#include "zrcomm/udppacket.h"

using zrcomm::detail::kPTZLayout;
using zrcomm::detail::LayoutOf;

namespace {

constexpr const char* kSource = "udppacket";

// Bits in the mask beyond the required ones do no harm: with bits 0b0110, a mask of 0b1110 gives
// kOk and 0b0010 gives kErrField. When bits is 0, any mask passes.
int32_t Require(unsigned int mask, uint32_t bits) {
  return (mask & bits) == bits ? kOk : kErrField;
}

// Goes straight to requiredBits and does not look at presenceChecked, which ChkPacketValidation
// tests for itself.
int32_t RequireOfType(unsigned int mask, int32_t type) {
  return Require(mask, LayoutOf(type).requiredBits);
}

}  // namespace

int32_t UDPUnpacket::ChkPacketValidation() const {
  if (checksumSeen != 0) {
    if (checksumRecv == checksumCalc) return kOk;
    ZR_LOG(kSource, "Invalid checksum: %d %d", checksumRecv, checksumCalc);
    return kErrChecksum;
  }
  const ZrLayout* layout = ZrFindLayout(request.type);
  // The null test has to come first, because the second test reads through the pointer. A type
  // without a layout and a type without a presence check both end in kErrState.
  if (layout == nullptr || !layout->presenceChecked) return kErrState;
  return Require(request.fieldMask, layout->requiredBits);
}

// Judges the mask passed in, not request.fieldMask, and takes its type number from the code, so
// request.type plays no part.
int32_t UDPUnpacket::ChkCommField(unsigned int mask) const {
  return RequireOfType(mask, 2);
}

int32_t UDPUnpacket::ChkNetsetField(unsigned int mask) const {
  return RequireOfType(mask, 1);
}

int32_t UDPUnpacket::ChkConfigField(unsigned int mask) const {
  return RequireOfType(mask, 3);
}

int32_t UDPUnpacket::ChkInfoField(unsigned int mask) const {
  return RequireOfType(mask, 6);
}

// Takes its bits from kPTZLayout directly instead of looking a type number up.
int32_t UDPUnpacket::ChkPTZField(unsigned int mask) const {
  return Require(mask, kPTZLayout.requiredBits);
}

int32_t UDPUnpacket::ChkBtnModeField(unsigned int mask) const {
  return RequireOfType(mask, 9);
}

// Type 14 is looser: fields 5 to 9 only.
int32_t UDPUnpacket::ChkNetworkField(unsigned int mask) const {
  return RequireOfType(mask, 14);
}

int32_t UDPUnpacket::ChkDivorceField(unsigned int mask) const {
  return RequireOfType(mask, 10);
}

int32_t UDPUnpacket::ChkDisableField(unsigned int mask) const {
  return RequireOfType(mask, 11);
}
