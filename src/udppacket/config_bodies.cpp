// The configuration bodies: request-level settings, then channel blocks
// visited by key from 0 to channelCount - 1, each closed by field 25.
#include <cstring>

#include "common/log.h"
#include "records/field_tables.h"
#include "udppacket/field_writer.h"

using zrcomm::detail::AppendFields;
using zrcomm::detail::FieldList;
using zrcomm::detail::Fields;

namespace {

constexpr const char* kSource = "udppacket";

constexpr uint8_t kConfigBody[] = {16, 17, 18, 19, 20, 21, 37, 38, 54, 40};
constexpr uint8_t kConfigZrHDBody[] = {16, 17, 18, 19, 20, 21, 37, 38, 49, 58, 54, 69, 75,
                                       40, 41, 66, 55, 56, 62, 57, 70, 60, 63, 68, 74};
constexpr uint8_t kChannelBlock[] = {23, 33, 39, 26, 24, kZrChannelCloseFieldId};
// 42 stands for the whole preset text, packed into the four preset fields.
constexpr uint8_t kExtendedChannelBlock[] = {
    23, 33, 39, 26, 24, 42, 43, 44, 48, 45,
    65, 46, 47, 51, 53, 52, 76, 73, 72, kZrChannelCloseFieldId};
constexpr uint8_t kMapSwitch[] = {kZrMapSwitchFieldId};

// A preset piece holds whole pairs of items and at most this many bytes.
constexpr size_t kPresetPieceMax = 254;
constexpr int kPresetFieldCount = 4;

int32_t AppendChannels(UDPPacket& packet, const std::map<int32_t, ZrChConf>& channels,
                       int32_t channelCount, FieldList block) {
  for (int32_t key = 0; key < channelCount; ++key) {
    const auto found = channels.find(key);
    if (found == channels.end()) continue;
    const int32_t rc = AppendFields(packet, block, found->second);
    if (rc != kOk) return rc;
  }
  return kOk;
}

// End of the pair that starts at begin (just past its second comma), or
// null when no complete pair starts there.
const char* PairEnd(const char* begin, const char* end) {
  int commas = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p == ',' && ++commas == 2) return p + 1;
  }
  return nullptr;
}

}  // namespace

int32_t UDPPacket::AppendConfig(const ZrCommRequest& request) {
  int32_t rc = AppendFields(*this, Fields(kConfigBody), request);
  if (rc != kOk) return rc;
  return AppendChannels(*this, request.channels, request.channelCount, Fields(kChannelBlock));
}

int32_t UDPPacket::AppendConfigZrHD(const ZrCommRequest& request) {
  int32_t rc = AppendFields(*this, Fields(kConfigZrHDBody), request);
  if (rc != kOk) return rc;
  rc = AppendChannels(*this, request.channels, request.channelCount, Fields(kExtendedChannelBlock));
  if (rc != kOk) return rc;
  rc = AppendFields(*this, Fields(kMapSwitch), request);
  if (rc != kOk) return rc;
  return AppendChannels(*this, request.channels2, request.channelCount,
                        Fields(kExtendedChannelBlock));
}

int32_t UDPPacket::AppendPresetFields(const char* presets, size_t capacity) {
  if (presets == nullptr) {
    ZR_LOG(kSource, "Null pointer.");
    return kErrParam;
  }
  const char* cursor = presets;
  const char* const end = presets + strnlen(presets, capacity);
  if (cursor == end) return kOk;

  // Plan the four pieces first, so that a text that cannot be sent whole is
  // refused before anything is appended.
  const char* pieceEnd[kPresetFieldCount];
  for (auto& limit : pieceEnd) {
    const char* const pieceBegin = cursor;
    for (const char* pair = PairEnd(cursor, end);
         pair != nullptr && static_cast<size_t>(pair - pieceBegin) <= kPresetPieceMax;
         pair = PairEnd(cursor, end)) {
      cursor = pair;
    }
    limit = cursor;
  }
  if (PairEnd(cursor, end) != nullptr) {
    ZR_LOG(kSource, "Preset text does not fit.");
    return kErrParam;
  }

  int count = 0;
  const ZrFieldInfo* rows = ZrChannelFields(&count);
  const char* pieceBegin = presets;
  int piece = 0;
  for (int i = 0; i < count && piece < kPresetFieldCount; ++i) {
    if (rows[i].encoding != ZrEncoding::kPresetPiece) continue;
    const int32_t rc =
        AppendDataField(rows[i].id, reinterpret_cast<const unsigned char*>(pieceBegin),
                        static_cast<int>(pieceEnd[piece] - pieceBegin));
    if (rc != kOk) return rc;
    pieceBegin = pieceEnd[piece++];
  }
  return kOk;
}
