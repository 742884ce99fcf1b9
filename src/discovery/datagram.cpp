// Compose and decode with the reason for a refusal: the result code's
// meaning and the lines the codec logged on this thread meanwhile.
#include "zrcomm/datagram.h"

#include <string>

#include "zrcomm/log.h"
#include "zrcomm/result_texts.h"
#include "zrcomm/udppacket.h"

namespace {

std::string Reason(int32_t code, const char* meaning, const ZrLogCollector& log) {
  std::string reason =
      std::string(ZrResultName(code)) + " (" + std::to_string(code) + "): " + meaning;
  if (!log.Messages().empty()) reason += " [" + log.Joined() + "]";
  return reason;
}

}  // namespace

ZrStatus ZrComposeDatagram(const ZrCommRequest& request, std::vector<unsigned char>* out) {
  // A UDPPacket holds a whole datagram's buffer: too large for some stacks,
  // and not worth keeping between calls (the layer keeps no caches).
  const auto packet = std::make_unique<UDPPacket>();
  ZrLogCollector log;
  const int32_t rc = packet->UDPPacketCompose(request);
  if (rc != kOk) {
    std::string meaning = ZrComposeResultText(rc);
    if (rc == kErrType) meaning += " (type " + std::to_string(request.type) + ")";
    return ZrStatus::Error(ZrErrc::kRefused, Reason(rc, meaning.c_str(), log), rc);
  }
  out->assign(packet->Data(), packet->Data() + packet->Length());
  return ZrStatus::Ok();
}

ZrDecoder::ZrDecoder() : parser_(std::make_unique<UDPUnpacket>()) {}

ZrDecoder::~ZrDecoder() = default;

ZrStatus ZrDecoder::Decode(const unsigned char* data, size_t size, ZrCommRequest* out) {
  const ZrCommRequest* record = nullptr;
  ZrStatus status = DecodeInPlace(data, size, &record);
  // The parser's copy-out, which reuses the channels that `out` holds.
  if (status) parser_->UDPUnpacketGet(*out);
  return status;
}

ZrStatus ZrDecoder::DecodeInPlace(const unsigned char* data, size_t size,
                                  const ZrCommRequest** record) {
  *record = nullptr;
  if (size > static_cast<size_t>(kZrMaxDatagram)) {
    return ZrStatus::Error(ZrErrc::kRefused,
                           std::string(ZrResultName(kErrParam)) +
                               " (2): " + ZrParseResultText(kErrParam) + " (this one has " +
                               std::to_string(size) + ")",
                           kErrParam);
  }
  ZrLogCollector log;
  const int32_t rc = parser_->UDPUnpacketParse(data, static_cast<int>(size));
  if (rc != kOk)
    return ZrStatus::Error(ZrErrc::kRefused, Reason(rc, ZrParseResultText(rc), log), rc);
  *record = parser_->UDPUnpacketView();
  return ZrStatus::Ok();
}
