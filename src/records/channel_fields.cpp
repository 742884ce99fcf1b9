// Channel fields: each fills one member of the channel under the decoder's
// channel cursor, except the map switch, which moves the cursor. The rows
// come from the one list in channel_field_list.h.
#include "records/channel_field_list.h"
#include "records/field_tables.h"
#include "records/member_bytes.h"

namespace zrcomm::detail {

#define ZR_CHANNEL_ROW(id, enc, member, bit, omit) \
  ZR_FIELD(ZrChConf, id, enc, member, bit, ZrFieldScope::kChannel, omit),
#define ZR_MAP_SWITCH_ROW(id) \
  ZrFieldInfo{id, ZrFieldScope::kChannel, ZrEncoding::kMapSwitch, -1, false, nullptr, 0, nullptr},

const ZrFieldInfo kChannelFields[] = {ZR_CHANNEL_FIELD_LIST(ZR_CHANNEL_ROW, ZR_MAP_SWITCH_ROW)};
const int kChannelFieldCount = sizeof kChannelFields / sizeof kChannelFields[0];

#undef ZR_CHANNEL_ROW
#undef ZR_MAP_SWITCH_ROW

static_assert(kZrMapSwitchFieldId == 59, "the list names the map switch by its id");

}  // namespace zrcomm::detail
