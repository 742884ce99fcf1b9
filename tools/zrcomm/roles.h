// The roles that the tool gives to request types and fields, under the
// tool's short names: the discovery library's roles (zrcomm/roles.h), which
// the simulator plays the device's part of.
#ifndef ZRCOMM_TOOLS_ZRCOMM_ROLES_H
#define ZRCOMM_TOOLS_ZRCOMM_ROLES_H

#include <zrcomm/roles.h>

#include <cstdint>

namespace zrtool {

constexpr int32_t kInformationType = kZrInformationType;
constexpr int32_t kNetworkSettingType = kZrNetworkSettingType;
constexpr int32_t kNetworkSettingAltType = kZrNetworkSettingAltType;
constexpr unsigned kIdentityFieldId = kZrIdentityFieldId;
constexpr unsigned kAddresseeFieldId = kZrAddresseeFieldId;
constexpr unsigned kNameFieldId = kZrNameFieldId;
constexpr unsigned kNetmaskFieldId = kZrNetmaskFieldId;

// The device's configured address and its gateways, which a plan sets.
constexpr unsigned kAddressFieldId = kZrAddressFieldId;
constexpr unsigned kGatewayFieldId = kZrGatewayFieldId;
constexpr unsigned kGateway2FieldId = kZrGateway2FieldId;

inline bool IsNetworkSetting(int32_t type) {
  return ZrIsNetworkSettingType(type);
}

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_ROLES_H
