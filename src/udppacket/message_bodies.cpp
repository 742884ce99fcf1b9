// The network-setting, information, button-mode and PTZ bodies, as their
// layout rows list them.
#include "udppacket/field_writer.h"
#include "udppacket/layout_table.h"

using zrcomm::detail::FieldWriter;
using zrcomm::detail::LayoutOf;

// The temporary writer starts at the packet's current length and stores the new length when
// destroyed, so the body follows what is already there. The layout is fixed here; request.type is
// not consulted.
int32_t UDPPacket::AppendNetSetting(const ZrCommRequest& request) {
  return FieldWriter(*this).Body(LayoutOf(1), request);
}

int32_t UDPPacket::AppendInfo(const ZrCommRequest& request) {
  return FieldWriter(*this).Body(LayoutOf(6), request);
}

int32_t UDPPacket::AppendButtonMode(const ZrCommRequest& request) {
  return FieldWriter(*this).Body(LayoutOf(9), request);
}

int32_t UDPPacket::AppendPTZ(const ZrCommRequest& request) {
  return FieldWriter(*this).Body(zrcomm::detail::kPTZLayout, request);
}
