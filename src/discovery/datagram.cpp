// Compose and decode with the reason for a refusal: the result code's
// meaning and the lines the codec logged on this thread meanwhile.
#include "zrcomm/datagram.h"

#include <array>
#include <cstring>
#include <string>

#include "zrcomm/catalogue.h"
#include "zrcomm/hex.h"
#include "zrcomm/layouts.h"
#include "zrcomm/log.h"
#include "zrcomm/udppacket.h"

namespace {

std::string Reason(int32_t code, const char* meaning, const ZrLogCollector& log) {
  std::string reason =
      std::string(ZrResultName(code)) + " (" + std::to_string(code) + "): " + meaning;
  if (!log.Messages().empty()) reason += " [" + log.Joined() + "]";
  return reason;
}

// What the look needs of each id, from the catalogue's rows, once: whether
// it is the type field, a channel field, or neither. The look runs on
// every datagram an endpoint takes, and a lookup of the row per field cost
// as much as the decode's whole walk.
enum class IdKind : unsigned char { kOther, kType, kChannel };

std::array<IdKind, 256> BuildIdKinds() {
  std::array<IdKind, 256> kinds{};
  int count = 0;
  const ZrFieldInfo* channel = ZrChannelFields(&count);
  for (int i = 0; i < count; ++i) kinds[channel[i].id] = IdKind::kChannel;
  kinds[ZrFindField(1)->id] = IdKind::kType;
  return kinds;
}

const std::array<IdKind, 256>& IdKinds() {
  static const std::array<IdKind, 256> kinds = BuildIdKinds();
  return kinds;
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

ZrFieldLook ZrLookAtFields(const unsigned char* data, size_t size) {
  ZrFieldLook look;
  if (data == nullptr || size < static_cast<size_t>(kZrMagicSize) ||
      std::memcmp(data, kZrMagic, kZrMagicSize) != 0) {
    return look;
  }
  look.framed = true;
  const std::array<IdKind, 256>& kinds = IdKinds();
  // Most fields are neither the type nor a channel field: the loop for
  // them is the step to the next field and one look-up.
  const unsigned char* field = data + kZrMagicSize;
  const unsigned char* const end = data + size;
  while (end - field >= 2 && end - field - 2 >= field[1]) {
    const IdKind kind = kinds[field[0]];
    if (__builtin_expect(kind != IdKind::kOther, 0)) {
      if (kind == IdKind::kType) {
        if (field[1] == 4) {
          look.type = ZrBigEndianValue(field + 2, 4);
          look.typeSeen = true;
        }
      } else if (look.channelField < 0) {
        look.channelField = static_cast<int>(field[0]);
      }
    }
    field += 2 + field[1];
  }
  return look;
}

bool ZrFieldsBelongToType(const unsigned char* data, size_t size, std::string* why) {
  return ZrFieldsBelongToType(ZrLookAtFields(data, size), why);
}

bool ZrFieldsBelongToType(const ZrFieldLook& look, std::string* why) {
  if (!look.framed || look.channelField < 0) return true;
  const ZrLayout* layout = ZrFindLayout(look.type);
  if (layout != nullptr && layout->channelBlock != nullptr) return true;
  if (why != nullptr) {
    *why = "it carries channel fields (field " + std::to_string(look.channelField) +
           ") though type " + std::to_string(look.type) + " has no channels";
  }
  return false;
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
