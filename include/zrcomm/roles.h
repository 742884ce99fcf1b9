// libzrcomm-discovery.
//
// The roles that the discovery layer gives to request types, fields and
// ports: which request asks a device for its information, which requests
// change its network settings, which member tells devices apart, which one
// names the device a setting is for, and which members hold its address,
// netmask, gateways and name. The layer's option defaults are written from
// these; the tool, the bindings and the page read them here.
#ifndef ZRCOMM_ROLES_H
#define ZRCOMM_ROLES_H

#include <cstdint>

#include "zrcomm/export.h"
#include "zrcomm/zrcomm.h"  // kZrDevicePort, the port devices listen on

// The port to which devices send their replies, by this project's
// convention: the one inbound port a host firewall must let in.
constexpr int kZrHostPort = 19998;

// A device's information: asked for with this type, answered with one of
// the reply types.
constexpr int32_t kZrInformationType = 6;
constexpr int32_t kZrInformationReplyTypes[] = {6, 18};

// Network-setting requests, which a device applies to itself when the
// request's addressee member equals its identity.
constexpr int32_t kZrNetworkSettingType = 1;
constexpr int32_t kZrNetworkSettingAltType = 14;

constexpr bool ZrIsNetworkSettingType(int32_t type) {
  return type == kZrNetworkSettingType || type == kZrNetworkSettingAltType;
}
constexpr bool ZrIsInformationReplyType(int32_t type) {
  return type == kZrInformationReplyTypes[0] || type == kZrInformationReplyTypes[1];
}

// The members with a role, by field id.
constexpr unsigned kZrIdentityFieldId = 14;  // tells devices apart, 6 bytes
constexpr unsigned kZrAddresseeFieldId = 4;  // the identity a setting is for
constexpr unsigned kZrAddressFieldId = 7;    // the device's configured address
constexpr unsigned kZrNetmaskFieldId = 8;    // its netmask
constexpr unsigned kZrGatewayFieldId = 9;    // its gateway
constexpr unsigned kZrGateway2FieldId = 10;  // its second gateway
constexpr unsigned kZrNameFieldId = 11;      // the name it is given

enum class ZrRole : uint8_t {
  kIdentity,
  kAddressee,
  kAddress,
  kNetmask,
  kGateway,
  kGateway2,
  kName,
};

// One role: the name a program or a person calls it by ("netmask"), the
// field that carries it, and what it is, in a few words.
struct ZrRoleInfo {
  ZrRole role;
  const char* name;
  unsigned fieldId;
  const char* meaning;
};

// Every role, in the order of ZrRole.
ZRCOMM_API const ZrRoleInfo* ZrRoles(int* count);
// The role of that name ("identity", "addressee", "address", "netmask",
// "gateway", "gateway2", "name"), or null.
ZRCOMM_API const ZrRoleInfo* ZrFindRole(const char* name);
// The role that a field id carries, or null for a field without one.
ZRCOMM_API const ZrRoleInfo* ZrRoleOfField(unsigned fieldId);

#endif  // ZRCOMM_ROLES_H
