// Acceptance of a walked datagram: by its checksum when it carried one,
// otherwise by the presence bits that its request type requires.
#include "common/log.h"
#include "zrcomm/udppacket.h"

namespace {

constexpr const char* kSource = "udppacket";

constexpr uint32_t kCommonBits = 0xF;  // fields 1, 4, 3, 5

int32_t Require(unsigned int mask, uint32_t bits) {
  return (mask & bits) == bits ? kOk : kErrField;
}

}  // namespace

int32_t UDPUnpacket::ChkPacketValidation() const {
  if (checksumSeen != 0) {
    if (checksumRecv == checksumCalc) return kOk;
    ZR_LOG(kSource, "Invalid checksum: %d %d", checksumRecv, checksumCalc);
    return kErrChecksum;
  }
  const unsigned int mask = request.fieldMask;
  switch (static_cast<uint32_t>(request.type)) {
    case 1:
      return ChkNetsetField(mask);
    case 2:
    case 4:
    case 5:
    case 8:
      return ChkCommField(mask);
    case 3:
      return ChkConfigField(mask);
    case 6:
      return ChkInfoField(mask);
    case 9:
      return ChkBtnModeField(mask);
    case 10:
      return ChkDivorceField(mask);
    case 11:
      return ChkDisableField(mask);
    case 14:
      return ChkNetworkField(mask);
    default:
      return kErrState;
  }
}

int32_t UDPUnpacket::ChkCommField(unsigned int mask) const {
  return Require(mask, kCommonBits);
}

int32_t UDPUnpacket::ChkNetsetField(unsigned int mask) const {
  return Require(mask, kCommonBits | 0xFF0);
}

int32_t UDPUnpacket::ChkConfigField(unsigned int mask) const {
  return Require(mask, kCommonBits | 0xFFC000);
}

int32_t UDPUnpacket::ChkInfoField(unsigned int mask) const {
  return Require(mask, kCommonBits | 0x3FF0);
}

int32_t UDPUnpacket::ChkPTZField(unsigned int mask) const {
  return Require(mask, kCommonBits | 0x3000000);
}

int32_t UDPUnpacket::ChkBtnModeField(unsigned int mask) const {
  return Require(mask, kCommonBits | 0x4000000);
}

// Type 14 is looser: fields 5 to 9 only.
int32_t UDPUnpacket::ChkNetworkField(unsigned int mask) const {
  return Require(mask, 0x28 | 0xC0 | 0x10);
}

int32_t UDPUnpacket::ChkDivorceField(unsigned int mask) const {
  return ChkCommField(mask);
}

int32_t UDPUnpacket::ChkDisableField(unsigned int mask) const {
  return ChkCommField(mask);
}
