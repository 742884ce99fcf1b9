// The configuration bodies: request-level settings, then channel blocks
// visited by key from 0 to channelCount - 1, each closed by field 25.
#include <cstring>

#include "common/log.h"
#include "records/field_tables.h"
#include "udppacket/field_writer.h"
#include "udppacket/layout_table.h"

using zrcomm::detail::AppendLayoutBody;
using zrcomm::detail::LayoutOf;

namespace {

constexpr const char* kSource = "udppacket";

// A preset piece holds whole pairs of items and at most this many bytes.
constexpr size_t kPresetPieceMax = 254;
constexpr int kPresetFieldCount = 4;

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
  return AppendLayoutBody(*this, LayoutOf(3), request);
}

int32_t UDPPacket::AppendConfigZrHD(const ZrCommRequest& request) {
  return AppendLayoutBody(*this, LayoutOf(12), request);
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
