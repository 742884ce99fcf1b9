// The layout rows, internal to the library: the body that no request type
// selects (PTZ) and the lookup that the compose and the presence check share.
#ifndef ZRCOMM_SRC_UDPPACKET_LAYOUT_TABLE_H
#define ZRCOMM_SRC_UDPPACKET_LAYOUT_TABLE_H

#include "zrcomm/layouts.h"

namespace zrcomm::detail {

// The PTZ body: AppendPTZ sends it and ChkPTZField checks it, but no request
// type selects it, so it is not among ZrLayouts().
extern const ZrLayout kPTZLayout;

// The layout of a type that has one; every caller passes such a type.
const ZrLayout& LayoutOf(int32_t type);

}  // namespace zrcomm::detail

#endif  // ZRCOMM_SRC_UDPPACKET_LAYOUT_TABLE_H
