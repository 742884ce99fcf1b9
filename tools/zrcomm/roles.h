// The roles that the tool gives to request types, fields and ports. The
// library gives them no meaning; these are the tool's documented choices.
#ifndef ZRCOMM_TOOLS_ZRCOMM_ROLES_H
#define ZRCOMM_TOOLS_ZRCOMM_ROLES_H

#include <cstdint>

namespace zrtool {

// The receiving port that discover and listen bind and to which simulated
// devices reply: the one inbound port a host firewall must let in.
constexpr int kDefaultReceivePort = 19998;

// A device's information, asked for by discover and answered by devices
// with a datagram of the same type.
constexpr int32_t kInformationType = 6;
// Carries the information body as well; accepted as a reply.
constexpr int32_t kInformationReplyType = 18;

// Network-setting requests, which a device applies to itself when the
// request's addressee member equals its identity.
constexpr int32_t kNetworkSettingType = 1;
constexpr int32_t kNetworkSettingAltType = 14;

// The field whose member identifies a device: discover lists each identity
// once, and the addressee field names the device that a setting is for.
constexpr unsigned kIdentityFieldId = 14;
constexpr unsigned kAddresseeFieldId = 4;

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_ROLES_H
