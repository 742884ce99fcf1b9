// The protocol's facts as help texts name them, read from the libraries'
// data (zrcomm/roles.h, the catalogue) rather than written out in prose.
#ifndef ZRCOMM_TOOLS_ZRCOMM_CLI_HELP_FACTS_H
#define ZRCOMM_TOOLS_ZRCOMM_CLI_HELP_FACTS_H

#include <zrcomm/catalogue.h>
#include <zrcomm/roles.h>

#include <string>

namespace zrtool {

// The member a field carries, "field14".
inline std::string FieldName(unsigned fieldId) {
  const ZrFieldInfo* row = ZrFindField(fieldId);
  return row != nullptr ? row->member : "field" + std::to_string(fieldId);
}

// "type 1 or 14": the network-setting request types.
inline std::string SettingTypesText() {
  return "type " + std::to_string(kZrNetworkSettingType) + " or " +
         std::to_string(kZrNetworkSettingAltType);
}

// "type 6": the information request.
inline std::string InformationTypeText() {
  return "type " + std::to_string(kZrInformationType);
}

// "identity, addressee, address, netmask, gateway, gateway2, name": the
// roles by which members may be named.
inline std::string RoleNamesText() {
  int count = 0;
  const ZrRoleInfo* roles = ZrRoles(&count);
  std::string names;
  for (int i = 0; i < count; ++i) names += (i > 0 ? ", " : "") + std::string(roles[i].name);
  return names;
}

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CLI_HELP_FACTS_H
