// libzrcomm.
//
// The datagram layout of every request type, as data (the meaning of every
// result code is in result_texts.h). UDPPacket::UDPPacketCompose builds each
// datagram from these rows and UDPUnpacket's presence check reads its masks
// from them, so a program that reads them sees exactly what the codec does.
#ifndef ZRCOMM_LAYOUTS_H
#define ZRCOMM_LAYOUTS_H

#include <cstdint>

#include "zrcomm/export.h"
#include "zrcomm/result_texts.h"

// One request type's datagram: the common header, then `body` (request-level
// field ids, in the order sent), then for each channel key 0 to
// channelCount - 1 found in `channels` the ids of `channelBlock`; with
// `secondMap`, the map switch (field 59 carrying 1) and the same blocks for
// `channels2`; the checksum field last.
struct ZRCOMM_API ZrLayout {
  int32_t type;
  const char* name;  // of the body: "network setting", "header only", ...
  const uint8_t* body;
  int bodyCount;
  const uint8_t* channelBlock;  // null when the type carries no channels
  int channelBlockCount;        // the last id is 25, which closes a block
  bool secondMap;
  // A datagram of this type without a checksum field is accepted when every
  // bit of requiredBits is set in its fieldMask; without presenceChecked it
  // is refused (kErrState).
  bool presenceChecked;
  uint32_t requiredBits;
};

// The common header's field ids, in the order sent. Field 81 is sent only
// when its text is not empty (its catalogue row says so).
ZRCOMM_API const uint8_t* ZrHeaderFields(int* count);

// Every request type that has a layout, in ascending type order; the types
// without one (0, 7, 13, and all outside 1 to 18) are refused by the compose
// with kErrType.
ZRCOMM_API const ZrLayout* ZrLayouts(int* count);

// The layout of a type, or null when the type has none.
ZRCOMM_API const ZrLayout* ZrFindLayout(int32_t type);

#endif  // ZRCOMM_LAYOUTS_H
