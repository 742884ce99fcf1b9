#include "udppacket/field_writer.h"

#include <cstring>

#include "records/field_tables.h"

namespace zrcomm::detail {
namespace {

int32_t AppendField(UDPPacket& packet, const ZrFieldInfo& row, const unsigned char* member) {
  switch (row.encoding) {
    case ZrEncoding::kValue:
    case ZrEncoding::kShortValue: {
      int32_t value;
      std::memcpy(&value, member, sizeof value);
      return packet.AppendValField(row.id, static_cast<uint32_t>(value));
    }
    case ZrEncoding::kRaw:
    case ZrEncoding::kBytes:
      return packet.AppendDataField(row.id, member, row.memberSize);
    case ZrEncoding::kFlag:
      return packet.AppendDataField(row.id, member, 1);
    case ZrEncoding::kFlag4: {
      // Receivers read the first byte only; the rest is sent as zero.
      const unsigned char bytes[4] = {member[0], 0, 0, 0};
      return packet.AppendDataField(row.id, bytes, sizeof bytes);
    }
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared: {
      const size_t n = strnlen(reinterpret_cast<const char*>(member), row.memberSize);
      if (n == 0 && row.omitWhenEmpty) return kOk;
      return packet.AppendDataField(row.id, member, static_cast<int>(n));
    }
    case ZrEncoding::kPresetPiece:
      return packet.AppendPresetFields(reinterpret_cast<const char*>(member), row.memberSize);
    case ZrEncoding::kMapSwitch:
      return packet.AppendValField(row.id, kZrMapSwitchValue);
  }
  return kErrParam;
}

template <typename Record>
int32_t AppendAll(UDPPacket& packet, FieldList list, const Record& record) {
  for (size_t i = 0; i < list.count; ++i) {
    const ZrFieldInfo& row = FieldRow(list.ids[i]);
    const int32_t rc = AppendField(packet, row, row.In(record));
    if (rc != kOk) return rc;
  }
  return kOk;
}

}  // namespace

int32_t AppendFields(UDPPacket& packet, FieldList list, const ZrCommRequest& request) {
  return AppendAll(packet, list, request);
}

int32_t AppendFields(UDPPacket& packet, FieldList list, const ZrChConf& channel) {
  return AppendAll(packet, list, channel);
}

namespace {

// Keys 0 to channelCount - 1, in order; an absent key sends nothing.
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

constexpr uint8_t kMapSwitch[] = {kZrMapSwitchFieldId};

}  // namespace

int32_t AppendLayoutBody(UDPPacket& packet, const ZrLayout& layout, const ZrCommRequest& request) {
  int32_t rc = AppendFields(packet, {layout.body, static_cast<size_t>(layout.bodyCount)}, request);
  if (rc != kOk || layout.channelBlock == nullptr) return rc;
  const FieldList block{layout.channelBlock, static_cast<size_t>(layout.channelBlockCount)};
  rc = AppendChannels(packet, request.channels, request.channelCount, block);
  if (rc != kOk || !layout.secondMap) return rc;
  rc = AppendFields(packet, {kMapSwitch, 1}, request);
  if (rc != kOk) return rc;
  return AppendChannels(packet, request.channels2, request.channelCount, block);
}

}  // namespace zrcomm::detail
