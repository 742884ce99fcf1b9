// The network-setting, information, button-mode and PTZ bodies, as their
// layout rows list them.
#include "udppacket/field_writer.h"
#include "udppacket/layout_table.h"

using zrcomm::detail::AppendLayoutBody;
using zrcomm::detail::LayoutOf;

int32_t UDPPacket::AppendNetSetting(const ZrCommRequest& request) {
  return AppendLayoutBody(*this, LayoutOf(1), request);
}

int32_t UDPPacket::AppendInfo(const ZrCommRequest& request) {
  return AppendLayoutBody(*this, LayoutOf(6), request);
}

int32_t UDPPacket::AppendButtonMode(const ZrCommRequest& request) {
  return AppendLayoutBody(*this, LayoutOf(9), request);
}

int32_t UDPPacket::AppendPTZ(const ZrCommRequest& request) {
  return AppendLayoutBody(*this, zrcomm::detail::kPTZLayout, request);
}
