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

}  // namespace zrcomm::detail
