// The roles that the change log names beside a member: the members whose
// meaning the configuration relies on.
#ifndef ZRCOMM_SRC_DISCOVERY_MEMBER_ROLE_NAMES_H
#define ZRCOMM_SRC_DISCOVERY_MEMBER_ROLE_NAMES_H

namespace zrcomm::discovery {

struct RoleOfField {
  unsigned field;
  const char* role;
  bool isAddress;  // four bytes that read as a dotted quad
};

constexpr RoleOfField kRolesOfFields[] = {
    {14, "identity", false}, {4, "addressee", false}, {7, "address", true}, {8, "netmask", true},
    {9, "gateway", true},    {10, "gateway2", true},  {11, "name", false},
};

// "" for a member without a role.
inline const char* RoleName(unsigned field) {
  for (const RoleOfField& known : kRolesOfFields) {
    if (known.field == field) return known.role;
  }
  return "";
}

inline bool IsAddressRole(unsigned field) {
  for (const RoleOfField& known : kRolesOfFields) {
    if (known.field == field) return known.isAddress;
  }
  return false;
}

}  // namespace zrcomm::discovery

#endif  // ZRCOMM_SRC_DISCOVERY_MEMBER_ROLE_NAMES_H
