// One whole datagram: magic, common header, the body that the type selects,
// and the checksum field.
#include "udppacket/checksum.h"
#include "udppacket/field_writer.h"

using zrcomm::detail::AppendFields;
using zrcomm::detail::Fields;

namespace {

// Field 81 is sent only when its text is not empty (its row says so).
constexpr uint8_t kHeader[] = {4, 1, 3, 32, 5, 50, 61, 67, 81};

using Body = int32_t (UDPPacket::*)(const ZrCommRequest&);
struct Layout {
  bool composes;
  Body body;  // null: the checksum follows the header
};

// Indexed by request type; types 0, 7, 13 and those outside have no layout.
constexpr Layout kLayouts[] = {
    {false, nullptr},                      // 0
    {true, &UDPPacket::AppendNetSetting},  // 1
    {true, nullptr},                       // 2
    {true, &UDPPacket::AppendConfig},      // 3
    {true, nullptr},                       // 4
    {true, nullptr},                       // 5
    {true, &UDPPacket::AppendInfo},        // 6
    {false, nullptr},                      // 7
    {true, nullptr},                       // 8
    {true, &UDPPacket::AppendButtonMode},  // 9
    {true, nullptr},                       // 10
    {true, nullptr},                       // 11
    {true, &UDPPacket::AppendConfigZrHD},  // 12
    {false, nullptr},                      // 13
    {true, &UDPPacket::AppendNetSetting},  // 14
    {true, &UDPPacket::AppendConfigZrHD},  // 15
    {true, nullptr},                       // 16
    {true, nullptr},                       // 17
    {true, &UDPPacket::AppendInfo},        // 18
};
constexpr int32_t kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];

}  // namespace

int32_t UDPPacket::UDPPacketCompose(const ZrCommRequest& request) {
  // A failed compose must never leave an older datagram to be handed out.
  composed = 0;
  Reset();
  int32_t rc = AppendBytes(kZrMagic, kZrMagicSize);
  if (rc != kOk) return rc;
  rc = AppendFields(*this, Fields(kHeader), request);
  if (rc != kOk) return rc;

  if (request.type < 0 || request.type >= kLayoutCount) return kErrType;
  const Layout& layout = kLayouts[request.type];
  if (!layout.composes) return kErrType;
  if (layout.body != nullptr) {
    rc = (this->*layout.body)(request);
    if (rc != kOk) return rc;
  }

  unsigned char checksum = 0;
  if (CalChkSum(buffer + kZrMagicSize, length - kZrMagicSize, &checksum) != 0) return kErrField;
  rc = AppendDataField(kZrChecksumFieldId, &checksum, 1);
  if (rc != kOk) return rc;
  composed = 1;
  return kOk;
}
