#include "layout.h"

#include <zrcomm/udppacket.h>

#include <algorithm>
#include <memory>

#include "field_walk.h"

namespace zrtool {

namespace {

// Rows of the request-level fields that a composed empty record of the
// type carries, or nothing when the type does not compose.
std::vector<const ZrFieldInfo*> ComposedRows(int32_t type) {
  ZrCommRequest request;
  request.type = type;
  auto packet = std::make_unique<UDPPacket>();
  if (packet->UDPPacketCompose(request) != kOk) return {};
  const DatagramWalk walk = WalkDatagram(packet->Data(), static_cast<size_t>(packet->Length()));
  std::vector<const ZrFieldInfo*> rows;
  for (const WalkedField& field : walk.fields) {
    if (field.target == FieldTarget::kRequest) rows.push_back(field.row);
  }
  return rows;
}

bool Contains(const std::vector<const ZrFieldInfo*>& rows, const ZrFieldInfo* row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// Field 1 carries the type, so every value it can take is probed; a type
// value beyond this never composes.
constexpr int32_t kHighestProbedType = 255;

std::vector<const ZrFieldInfo*> CommonRows() {
  std::vector<const ZrFieldInfo*> common;
  bool first = true;
  for (int32_t type = 0; type <= kHighestProbedType; ++type) {
    std::vector<const ZrFieldInfo*> rows = ComposedRows(type);
    if (rows.empty()) continue;
    if (first) {
      common = rows;
      first = false;
      continue;
    }
    common.erase(std::remove_if(common.begin(), common.end(),
                                [&rows](const ZrFieldInfo* row) { return !Contains(rows, row); }),
                 common.end());
  }
  return common;
}

}  // namespace

const std::vector<const ZrFieldInfo*>& HeaderRows() {
  static const std::vector<const ZrFieldInfo*> rows = CommonRows();
  return rows;
}

std::vector<const ZrFieldInfo*> BodyRows(int32_t type) {
  std::vector<const ZrFieldInfo*> rows = ComposedRows(type);
  const std::vector<const ZrFieldInfo*>& header = HeaderRows();
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&header](const ZrFieldInfo* row) { return Contains(header, row); }),
             rows.end());
  return rows;
}

}  // namespace zrtool
