// One row per request type that has a datagram layout: its body, its channel
// block, whether the second map follows, and its presence check.
#include <cstddef>

#include "udppacket/layout_table.h"
#include "zrcomm/catalogue.h"

namespace zrcomm::detail {

namespace {

// The ids are in send order, not numeric order: field 4 goes out before field 1. Field 81 is
// skipped when its text is empty.
constexpr uint8_t kHeader[] = {4, 1, 3, 32, 5, 50, 61, 67, 81};

constexpr uint8_t kNetSettingBody[] = {6, 7, 8, 9, 10, 11, 12, 13, 38};
constexpr uint8_t kInfoBody[] = {14, 15, 30, 31, 35, 36, 6, 7, 8, 9, 10, 11, 12, 13, 64, 80};
constexpr uint8_t kButtonModeBody[] = {29};
constexpr uint8_t kPTZBody[] = {27, 28};
constexpr uint8_t kConfigBody[] = {16, 17, 18, 19, 20, 21, 37, 38, 54, 40};
constexpr uint8_t kConfigZrHDBody[] = {16, 17, 18, 19, 20, 21, 37, 38, 49, 58, 54, 69, 75,
                                       40, 41, 66, 55, 56, 62, 57, 70, 60, 63, 68, 74};
// The closing id must stay last, since the whole list is sent once per channel and that field ends
// the channel's block.
constexpr uint8_t kChannelBlock[] = {23, 33, 39, 26, 24, kZrChannelCloseFieldId};
// 42 stands for the whole preset text, packed into the four preset fields.
constexpr uint8_t kExtendedChannelBlock[] = {
    23, 33, 39, 26, 24, 42, 43, 44, 48, 45,
    65, 46, 47, 51, 53, 52, 76, 73, 72, kZrChannelCloseFieldId};

// Presence bits (fieldMask) that the checks require.
constexpr uint32_t kCommonBits = 0xF;  // fields 1, 4, 3, 5
// 0xFF0 is bits 4 to 11, fields 6 to 13. Field 38 is in the body too but has no presence bit, so
// this mask cannot require it.
constexpr uint32_t kNetSettingBits = kCommonBits | 0xFF0;
// 0xFFC000 is bits 14 to 23: bits 14 to 19 are fields 16 to 21, and bits 20 to 23 belong to no
// request-level row.
constexpr uint32_t kConfigBits = kCommonBits | 0xFFC000;
// Bits 4 to 13 are fields 6 to 15. Fields 30 and 31 have bits 27 and 28, which are not required.
constexpr uint32_t kInfoBits = kCommonBits | 0x3FF0;
constexpr uint32_t kPTZBits = kCommonBits | 0x3000000;
constexpr uint32_t kButtonModeBits = kCommonBits | 0x4000000;
// Comes to 0xF8, bits 3 to 7. Fields 1, 3 and 4 are not required for type 14, although the header
// sends them.
constexpr uint32_t kNetworkBits = 0x28 | 0xC0 | 0x10;  // fields 5 to 9 only

struct Ids {
  const uint8_t* ids;
  int count;
};
// The null pointer matters as well as the zero count: FieldWriter::Body stops after the body when
// channelBlock is null.
constexpr Ids kNone{nullptr, 0};
template <size_t N>
constexpr Ids Of(const uint8_t (&ids)[N]) {
  return Ids{ids, static_cast<int>(N)};
}

// Fills ZrLayout by position. The two flags are both bool, so swapping them still compiles; pass
// the named constants below.
constexpr ZrLayout Row(int32_t type, const char* name, Ids body, Ids block, bool secondMap,
                       bool checked, uint32_t required) {
  return ZrLayout{type,        name,      body.ids, body.count, block.ids,
                  block.count, secondMap, checked,  required};
}

constexpr bool kChecked = true;
constexpr bool kUnchecked = false;
constexpr bool kOneMap = false;
constexpr bool kTwoMaps = true;

// Types 0, 7 and 13 have no row, so composing them ends in kErrType. Keep each type unique,
// because a later duplicate would replace the earlier row in kTypeIndex.
constexpr ZrLayout kLayouts[] = {
    Row(1, "network setting", Of(kNetSettingBody), kNone, kOneMap, kChecked, kNetSettingBits),
    Row(2, "header only", kNone, kNone, kOneMap, kChecked, kCommonBits),
    Row(3, "configuration", Of(kConfigBody), Of(kChannelBlock), kOneMap, kChecked, kConfigBits),
    Row(4, "header only", kNone, kNone, kOneMap, kChecked, kCommonBits),
    Row(5, "header only", kNone, kNone, kOneMap, kChecked, kCommonBits),
    Row(6, "information", Of(kInfoBody), kNone, kOneMap, kChecked, kInfoBits),
    Row(8, "header only", kNone, kNone, kOneMap, kChecked, kCommonBits),
    Row(9, "button mode", Of(kButtonModeBody), kNone, kOneMap, kChecked, kButtonModeBits),
    Row(10, "header only", kNone, kNone, kOneMap, kChecked, kCommonBits),
    Row(11, "header only", kNone, kNone, kOneMap, kChecked, kCommonBits),
    Row(12, "extended configuration", Of(kConfigZrHDBody), Of(kExtendedChannelBlock), kTwoMaps,
        kUnchecked, 0),
    Row(14, "network setting", Of(kNetSettingBody), kNone, kOneMap, kChecked, kNetworkBits),
    Row(15, "extended configuration", Of(kConfigZrHDBody), Of(kExtendedChannelBlock), kTwoMaps,
        kUnchecked, 0),
    Row(16, "header only", kNone, kNone, kOneMap, kUnchecked, 0),
    Row(17, "header only", kNone, kNone, kOneMap, kUnchecked, 0),
    Row(18, "information", Of(kInfoBody), kNone, kOneMap, kUnchecked, 0),
};
constexpr int kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];

// Types index this directly: the compose looks a layout up per datagram.
constexpr int32_t kHighestType = 18;
struct TypeIndex {
  const ZrLayout* byType[kHighestType + 1] = {};
  // Runs at compile time, so a row whose type lies outside 0 to kHighestType stops the build
  // instead of writing past the array.
  constexpr TypeIndex() {
    for (const ZrLayout& layout : kLayouts) byType[layout.type] = &layout;
  }
};
constexpr TypeIndex kTypeIndex;

}  // namespace

// Type -1 is below the range ZrFindLayout accepts, so no lookup by type can return this row.
const ZrLayout kPTZLayout = Row(-1, "PTZ", Of(kPTZBody), kNone, kOneMap, kChecked, kPTZBits);

// The type must have a row: neither the range nor a null entry is tested, unlike in ZrFindLayout.
const ZrLayout& LayoutOf(int32_t type) {
  return *kTypeIndex.byType[type];
}

}  // namespace zrcomm::detail

const uint8_t* ZrHeaderFields(int* count) {
  if (count != nullptr) *count = static_cast<int>(sizeof zrcomm::detail::kHeader);
  return zrcomm::detail::kHeader;
}

const ZrLayout* ZrLayouts(int* count) {
  if (count != nullptr) *count = zrcomm::detail::kLayoutCount;
  return zrcomm::detail::kLayouts;
}

// Takes any value. 19 fails the range test, while 7 passes it and yields the null entry left in
// the index.
const ZrLayout* ZrFindLayout(int32_t type) {
  if (type < 0 || type > zrcomm::detail::kHighestType) return nullptr;
  return zrcomm::detail::kTypeIndex.byType[type];
}
