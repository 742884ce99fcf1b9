// The roles' table, one row per ZrRole.
#include "zrcomm/roles.h"

#include <cstring>

namespace {

// The names are matched as they stand by ZrFindRole and shown in the findings of the setting
// check, so changing one changes both.
constexpr ZrRoleInfo kRoles[] = {
    {ZrRole::kIdentity, "identity", kZrIdentityFieldId, "tells devices apart"},
    {ZrRole::kAddressee, "addressee", kZrAddresseeFieldId,
     "the identity of the device a network setting is for"},
    {ZrRole::kAddress, "address", kZrAddressFieldId, "the device's configured address"},
    {ZrRole::kNetmask, "netmask", kZrNetmaskFieldId, "the device's netmask"},
    {ZrRole::kGateway, "gateway", kZrGatewayFieldId, "the device's gateway"},
    {ZrRole::kGateway2, "gateway2", kZrGateway2FieldId, "the device's second gateway"},
    {ZrRole::kName, "name", kZrNameFieldId, "the name the device is given"},
};
constexpr int kRoleCount = sizeof kRoles / sizeof kRoles[0];

}  // namespace

// The table is static: the caller frees nothing, and may pass null when it does not need the
// count.
const ZrRoleInfo* ZrRoles(int* count) {
  if (count != nullptr) *count = kRoleCount;
  return kRoles;
}

// The match is exact, case included; null and unknown names both give null.
const ZrRoleInfo* ZrFindRole(const char* name) {
  if (name == nullptr) return nullptr;
  for (const ZrRoleInfo& role : kRoles) {
    if (std::strcmp(role.name, name) == 0) return &role;
  }
  return nullptr;
}

// Null is an ordinary answer here, for a field that has no role.
const ZrRoleInfo* ZrRoleOfField(unsigned fieldId) {
  for (const ZrRoleInfo& role : kRoles) {
    if (role.fieldId == fieldId) return &role;
  }
  return nullptr;
}
