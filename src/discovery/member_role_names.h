// The roles that the change log names beside a member, read from the
// layer's public roles (zrcomm/roles.h).
#ifndef ZRCOMM_SRC_DISCOVERY_MEMBER_ROLE_NAMES_H
#define ZRCOMM_SRC_DISCOVERY_MEMBER_ROLE_NAMES_H

#include "zrcomm/roles.h"

namespace zrcomm::discovery {

// "" for a member without a role.
inline const char* RoleName(unsigned field) {
  const ZrRoleInfo* role = ZrRoleOfField(field);
  return role != nullptr ? role->name : "";
}

// Four bytes that read as a dotted quad: the address, the netmask and the
// gateways.
inline bool IsAddressRole(unsigned field) {
  return field == kZrAddressFieldId || field == kZrNetmaskFieldId || field == kZrGatewayFieldId ||
         field == kZrGateway2FieldId;
}

}  // namespace zrcomm::discovery

#endif  // ZRCOMM_SRC_DISCOVERY_MEMBER_ROLE_NAMES_H
