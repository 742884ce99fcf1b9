// Channel fields: each fills one member of the channel under the decoder's
// channel cursor, except the map switch, which moves the cursor.
#include "records/field_tables.h"
#include "records/member_bytes.h"

namespace zrcomm::detail {

namespace {
constexpr int8_t kNoBit = -1;
#define CH(id, enc, member, bit) \
  ZR_FIELD(ZrChConf, id, enc, member, bit, ZrFieldScope::kChannel, false)
}  // namespace

const ZrFieldInfo kChannelFields[] = {
    CH(23, kValue, field23, 20),
    CH(24, kText, field24, 21),
    CH(25, kValue, field25, 22),
    CH(26, kText, field26, 23),
    CH(33, kFlag, field33, 30),
    CH(39, kFlag, field39, kNoBit),
    CH(42, kPresetPiece, presets, kNoBit),
    CH(43, kText, field43, kNoBit),
    CH(44, kText, field44, kNoBit),
    CH(45, kFlag4, field45, kNoBit),
    CH(46, kValue, field46, kNoBit),
    CH(47, kValue, field47, kNoBit),
    CH(48, kText, field48, kNoBit),
    CH(51, kValue, field51, kNoBit),
    CH(52, kText, field52, kNoBit),
    CH(53, kValue, field53, kNoBit),
    ZrFieldInfo{kZrMapSwitchFieldId, ZrFieldScope::kChannel, ZrEncoding::kMapSwitch, kNoBit, false,
                nullptr, 0, nullptr},
    CH(65, kFlag4, field65, kNoBit),
    CH(72, kValue, field72, kNoBit),
    CH(73, kFlag4, field73, kNoBit),
    CH(76, kValue, field76, kNoBit),
    CH(77, kPresetPiece, presets, kNoBit),
    CH(78, kPresetPiece, presets, kNoBit),
    CH(79, kPresetPiece, presets, kNoBit),
};
const int kChannelFieldCount = sizeof kChannelFields / sizeof kChannelFields[0];

}  // namespace zrcomm::detail
