// The parser: parameters, magic, the walk over the fields, and the hand-off
// to validation. Nothing is read outside the datagram.
#include <cstring>

#include "common/log.h"
#include "records/field_decoder.h"
#include "udppacket/checksum.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"

namespace {

constexpr const char* kSource = "udppacket";

bool ValidDatagram(const unsigned char* data, int length) {
  return data != nullptr && length >= kZrMagicSize && length <= kZrMaxDatagram;
}

}  // namespace

UDPUnpacket::UDPUnpacket() : parsed(0), checksumSeen(0), checksumCalc(0), checksumRecv(0) {}

UDPUnpacket::~UDPUnpacket() = default;

int32_t UDPUnpacket::UDPUnpacketParse(const unsigned char* data, int length) {
  if (!ValidDatagram(data, length)) return kErrParam;
  parsed = 0;
  request.Reset();
  int32_t rc = ChkMagic(data, length);
  if (rc != kOk) {
    ZR_LOG(kSource, "Failed to check magic of packet.");
    return rc;
  }
  rc = FillStructure(data, length);
  if (rc != kOk) {
    ZR_LOG(kSource, "Failed to fill ZrCommRequest, (%d).", rc);
    return rc;
  }
  rc = ChkPacketValidation();
  if (rc != kOk) {
    ZR_LOG(kSource, "Failed to check packet validation, (type=%d)(%d).", request.type, rc);
    return rc;
  }
  parsed = 1;
  return kOk;
}

int32_t UDPUnpacket::UDPUnpacketGet(ZrCommRequest& out) const {
  if (parsed == 0) return kErrNotParsed;
  out = request;
  return kOk;
}

int32_t UDPUnpacket::ChkMagic(const unsigned char* data, int length) {
  if (!ValidDatagram(data, length)) return kErrParam;
  if (std::memcmp(data, kZrMagic, kZrMagicSize) != 0) {
    ZR_LOG(kSource, "Receive packet which packet magic doesn't match.");
    return kErrType;
  }
  return kOk;
}

int32_t UDPUnpacket::FillStructure(const unsigned char* data, int length) {
  if (!ValidDatagram(data, length)) return kErrParam;
  checksumSeen = 0;
  request.Reset();
  zrcomm::detail::FieldDecoder decoder(request);

  int32_t offset = kZrMagicSize;
  while (offset < length) {
    const unsigned id = data[offset];
    const ZrFieldInfo* row = ZrFindField(id);
    const bool recognised = row != nullptr || id == kZrChecksumFieldId;
    const bool hasLengthByte = offset + 1 < length;
    // An unrecognised field is stepped over unread; it needs no more than
    // its length byte, and one that runs past the end ends the walk.
    if (!recognised) {
      if (!hasLengthByte) return kOk;
      offset += 2 + data[offset + 1];
      continue;
    }
    const int n = hasLengthByte ? data[offset + 1] : 0;
    if (!hasLengthByte || n > length - offset - 2) {
      ZR_LOG(kSource, "Field %u at offset %d is cut short by the end of the datagram.", id, offset);
      return kErrField;
    }
    const unsigned char* fieldData = data + offset + 2;
    if (id == kZrChecksumFieldId) {
      if (n != 1) {
        ZR_LOG(kSource, "Invalid payload len %d", n);
        return kErrField;
      }
      checksumRecv = fieldData[0];
      unsigned char computed = 0;
      if (CalChkSum(data + kZrMagicSize, offset - kZrMagicSize, &computed) != 0) {
        ZR_LOG(kSource, "Generate checksum error: %d", checksumCalc);
        return kErrChecksum;
      }
      checksumCalc = computed;
      checksumSeen = 1;
    } else if (!decoder.Decode(*row, fieldData, n)) {
      ZR_LOG(kSource, "Invalid payload len %d", n);
      return kErrField;
    }
    offset += 2 + n;
  }
  return kOk;
}
