// The roles that the tool gives to request types and fields: the same
// choices the discovery layer makes by default, named for the simulator,
// which plays the device's part of them.
#ifndef ZRCOMM_TOOLS_ZRCOMM_ROLES_H
#define ZRCOMM_TOOLS_ZRCOMM_ROLES_H

#include <cstdint>

namespace zrtool {

// A device's information, asked for by discover and answered by devices
// with a datagram of the same type.
constexpr int32_t kInformationType = 6;

// Network-setting requests, which a device applies to itself when the
// request's addressee member equals its identity.
constexpr int32_t kNetworkSettingType = 1;
constexpr int32_t kNetworkSettingAltType = 14;

// The field whose member identifies a device: discover lists each identity
// once, and the addressee field names the device that a setting is for.
constexpr unsigned kIdentityFieldId = 14;
constexpr unsigned kAddresseeFieldId = 4;

// The member that names a device (the simulator's sim-0001), which the
// dissector's Info column shows beside the identity.
constexpr unsigned kNameFieldId = 11;

// The network mask among a setting's members, which the web interface's
// form checks as a mask.
constexpr unsigned kNetmaskFieldId = 8;

// The device's configured address and its gateways, which a plan sets.
constexpr unsigned kAddressFieldId = 7;
constexpr unsigned kGatewayFieldId = 9;
constexpr unsigned kGateway2FieldId = 10;

inline bool IsNetworkSetting(int32_t type) {
  return type == kNetworkSettingType || type == kNetworkSettingAltType;
}

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_ROLES_H
