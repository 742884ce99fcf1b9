// One whole datagram: magic, common header, the body that the type selects,
// and the checksum field.
#include "udppacket/checksum.h"
#include "udppacket/field_writer.h"

using zrcomm::detail::FieldWriter;

int32_t UDPPacket::UDPPacketCompose(const ZrCommRequest& request) {
  // A failed compose must never leave an older datagram to be handed out.
  composed = 0;
  Reset();
  FieldWriter writer(*this);
  int32_t rc = writer.Bytes(kZrMagic, kZrMagicSize);
  if (rc != kOk) return rc;
  rc = writer.Header(request);
  if (rc != kOk) return rc;

  const ZrLayout* layout = ZrFindLayout(request.type);
  if (layout == nullptr) return kErrType;
  rc = writer.Body(*layout, request);
  if (rc != kOk) return rc;

  unsigned char checksum = 0;
  if (CalChkSum(writer.Buffer() + kZrMagicSize, writer.Length() - kZrMagicSize, &checksum) != 0) {
    return kErrField;
  }
  rc = writer.Data(kZrChecksumFieldId, &checksum, 1);
  if (rc != kOk) return rc;
  composed = 1;
  return kOk;
}
