// The sending side of each encoding: appends the fields that a body lists,
// in order, each as its catalogue row says.
#ifndef ZRCOMM_SRC_UDPPACKET_FIELD_WRITER_H
#define ZRCOMM_SRC_UDPPACKET_FIELD_WRITER_H

#include <cstddef>
#include <cstdint>

#include "zrcomm/catalogue.h"
#include "zrcomm/layouts.h"
#include "zrcomm/udppacket.h"

namespace zrcomm::detail {

// An ordered list of field ids: the layout of one body or channel block.
struct FieldList {
  const uint8_t* ids;
  size_t count;
};

// Appends each listed field of a request-level record or of a channel;
// stops at the first failure and returns its code.
int32_t AppendFields(UDPPacket& packet, FieldList list, const ZrCommRequest& request);
int32_t AppendFields(UDPPacket& packet, FieldList list, const ZrChConf& channel);

// Appends what a layout puts between the header and the checksum: its body,
// then the channel blocks of channels and, with a second map, the map switch
// and the blocks of channels2.
int32_t AppendLayoutBody(UDPPacket& packet, const ZrLayout& layout, const ZrCommRequest& request);

}  // namespace zrcomm::detail

#endif  // ZRCOMM_SRC_UDPPACKET_FIELD_WRITER_H
