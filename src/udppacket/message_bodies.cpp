// The network-setting, information, button-mode and PTZ bodies.
#include "udppacket/field_writer.h"

using zrcomm::detail::AppendFields;
using zrcomm::detail::Fields;

namespace {
constexpr uint8_t kNetSettingBody[] = {6, 7, 8, 9, 10, 11, 12, 13, 38};
constexpr uint8_t kInfoBody[] = {14, 15, 30, 31, 35, 36, 6, 7, 8, 9, 10, 11, 12, 13, 64, 80};
constexpr uint8_t kButtonModeBody[] = {29};
constexpr uint8_t kPTZBody[] = {27, 28};
}  // namespace

int32_t UDPPacket::AppendNetSetting(const ZrCommRequest& request) {
  return AppendFields(*this, Fields(kNetSettingBody), request);
}

int32_t UDPPacket::AppendInfo(const ZrCommRequest& request) {
  return AppendFields(*this, Fields(kInfoBody), request);
}

int32_t UDPPacket::AppendButtonMode(const ZrCommRequest& request) {
  return AppendFields(*this, Fields(kButtonModeBody), request);
}

int32_t UDPPacket::AppendPTZ(const ZrCommRequest& request) {
  return AppendFields(*this, Fields(kPTZBody), request);
}
