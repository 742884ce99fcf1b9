// One whole datagram: magic, common header, the body that the type selects,
// and the checksum field.
#include "udppacket/checksum.h"
#include "udppacket/field_writer.h"

using zrcomm::detail::AppendFields;
using zrcomm::detail::AppendLayoutBody;

int32_t UDPPacket::UDPPacketCompose(const ZrCommRequest& request) {
  // A failed compose must never leave an older datagram to be handed out.
  composed = 0;
  Reset();
  int32_t rc = AppendBytes(kZrMagic, kZrMagicSize);
  if (rc != kOk) return rc;
  int headerCount = 0;
  const uint8_t* header = ZrHeaderFields(&headerCount);
  rc = AppendFields(*this, {header, static_cast<size_t>(headerCount)}, request);
  if (rc != kOk) return rc;

  const ZrLayout* layout = ZrFindLayout(request.type);
  if (layout == nullptr) return kErrType;
  rc = AppendLayoutBody(*this, *layout, request);
  if (rc != kOk) return rc;

  unsigned char checksum = 0;
  if (CalChkSum(buffer + kZrMagicSize, length - kZrMagicSize, &checksum) != 0) return kErrField;
  rc = AppendDataField(kZrChecksumFieldId, &checksum, 1);
  if (rc != kOk) return rc;
  composed = 1;
  return kOk;
}
