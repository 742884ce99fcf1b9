// The parser: parameters, magic, the walk over the fields, and the hand-off
// to validation. Nothing is read outside the datagram.
#include <cstring>

#include "common/log.h"
#include "records/field_decoder.h"
#include "records/record_reset.h"
#include "udppacket/checksum.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"

using zrcomm::detail::FieldDecoder;
using zrcomm::detail::ResetWritten;

namespace {

constexpr const char* kSource = "udppacket";

#define ZR_LOG_AS_FILL(...) ::zrcomm::detail::Log(kSource, __LINE__, "FillStructure", __VA_ARGS__)

bool ValidDatagram(const unsigned char* data, int length) {
  return data != nullptr && length >= kZrMagicSize && length <= kZrMaxDatagram;
}

}  // namespace

UDPUnpacket::UDPUnpacket()
    : parsed(0),
      checksumSeen(0),
      checksumCalc(0),
      checksumRecv(0),
      channelWrites{},
      requestWrites{} {}

UDPUnpacket::~UDPUnpacket() = default;

int32_t UDPUnpacket::UDPUnpacketParse(const unsigned char* data, int length) {
  if (!ValidDatagram(data, length)) return kErrParam;
  parsed = 0;
  // One reset serves the whole parse: the walk starts from this record, so
  // resetting it again there could change nothing.
  ResetWritten(request, requestWrites);
  int32_t rc = ChkMagic(data, length);
  if (rc != kOk) {
    request.channels.clear();
    request.channels2.clear();
    ZR_LOG(kSource, "Failed to check magic of packet.");
    return rc;
  }
  rc = Walk(data, length);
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
  zrcomm::detail::CopyDecodedRecord(out, request, channelWrites);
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
  ResetWritten(request, requestWrites);
  return Walk(data, length);
}

// The walk of FillStructure over a record whose plain members are reset;
// the channels it holds are reused (FieldDecoder). Its messages are those of
// FillStructure, also when UDPUnpacketParse runs it.
int32_t UDPUnpacket::Walk(const unsigned char* data, int length) {
  checksumSeen = 0;
  // The tables have the types of the decoder's, or this does not compile.
  FieldDecoder decoder(request, &channelWrites, &requestWrites);
  int32_t offset = kZrMagicSize;
  for (;;) {
    switch (decoder.Walk(data, length, offset)) {
      case FieldDecoder::Stop::kEnd:
        return kOk;
      case FieldDecoder::Stop::kCutShort:
        ZR_LOG_AS_FILL("Field %u at offset %d is cut short by the end of the datagram.",
                       static_cast<unsigned>(data[offset]), offset);
        return kErrField;
      case FieldDecoder::Stop::kRefused:
        ZR_LOG_AS_FILL("Invalid payload len %d", data[offset + 1]);
        return kErrField;
      case FieldDecoder::Stop::kChecksum:
        break;
    }
    const int n = data[offset + 1];
    if (n != 1) {
      ZR_LOG_AS_FILL("Invalid payload len %d", n);
      return kErrField;
    }
    checksumRecv = data[offset + 2];
    unsigned char computed = 0;
    if (CalChkSum(data + kZrMagicSize, offset - kZrMagicSize, &computed) != 0) {
      ZR_LOG_AS_FILL("Generate checksum error: %d", checksumCalc);
      return kErrChecksum;
    }
    checksumCalc = computed;
    checksumSeen = 1;
    offset += 2 + n;
  }
}
