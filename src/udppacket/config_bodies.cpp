// The configuration bodies: request-level settings, then channel blocks of
// the keys 0 to channelCount - 1 present in each map, each closed by field
// 25; the packing of preset texts is FieldWriter::Presets.
#include "common/log.h"
#include "udppacket/field_writer.h"
#include "udppacket/layout_table.h"

using zrcomm::detail::FieldWriter;
using zrcomm::detail::LayoutOf;

namespace {
constexpr const char* kSource = "udppacket";
}

int32_t UDPPacket::AppendConfig(const ZrCommRequest& request) {
  return FieldWriter(*this).Body(LayoutOf(3), request);
}

int32_t UDPPacket::AppendConfigZrHD(const ZrCommRequest& request) {
  return FieldWriter(*this).Body(LayoutOf(12), request);
}

int32_t UDPPacket::AppendPresetFields(const char* presets, size_t capacity) {
  if (presets == nullptr) {
    ZR_LOG(kSource, "Null pointer.");
    return kErrParam;
  }
  return FieldWriter(*this).Presets(presets, capacity);
}
