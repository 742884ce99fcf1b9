// Request-level fields: each fills one member of ZrCommRequest.
#include "records/field_tables.h"
#include "records/member_bytes.h"

namespace zrcomm::detail {

namespace {
constexpr int8_t kNoBit = -1;
#define REQ(id, enc, member, bit) \
  ZR_FIELD(ZrCommRequest, id, enc, member, bit, ZrFieldScope::kRequest, false)
}  // namespace

const ZrFieldInfo kRequestFields[] = {
    REQ(1, kValue, type, 0),
    REQ(3, kRaw, field03, 2),
    REQ(4, kRaw, field04, 1),
    REQ(5, kText, field05, 3),
    REQ(6, kFlag, field06, 4),
    REQ(7, kRaw, field07, 5),
    REQ(8, kRaw, field08, 6),
    REQ(9, kRaw, field09, 7),
    REQ(10, kRaw, field10, 8),
    REQ(11, kTextCleared, field11, 9),
    REQ(12, kRaw, field12, 10),
    REQ(13, kText, field13, 11),
    REQ(14, kRaw, field14, 12),
    REQ(15, kValue, field15, 13),
    REQ(16, kRaw, field16, 14),
    REQ(17, kRaw, field17, 15),
    REQ(18, kText, field18, 16),
    REQ(19, kValue, field19, 17),
    REQ(20, kValue, field20, 18),
    REQ(21, kText, field21, 19),
    REQ(27, kValue, field27, 24),
    REQ(28, kValue, field28, 25),
    REQ(29, kValue, field29, 26),
    REQ(30, kValue, field30, 27),
    REQ(31, kText, field31, 28),
    REQ(32, kRaw, srcAddr, 29),
    REQ(35, kBytes, field35, kNoBit),
    REQ(36, kValue, field36, kNoBit),
    REQ(37, kValue, field37, kNoBit),
    REQ(38, kValue, field38, kNoBit),
    REQ(40, kText, field40, kNoBit),
    REQ(41, kText, field41, kNoBit),
    REQ(49, kText, field49, kNoBit),
    REQ(50, kValue, field50, kNoBit),
    REQ(54, kText, field54, kNoBit),
    REQ(55, kShortValue, field55, kNoBit),
    REQ(56, kShortValue, field56, kNoBit),
    REQ(57, kShortValue, field57, kNoBit),
    REQ(58, kText, field58, kNoBit),
    REQ(60, kValue, field60, 17),  // shares the bit of field 19
    REQ(61, kValue, field61, kNoBit),
    REQ(62, kShortValue, field62, kNoBit),
    REQ(63, kText, field63, kNoBit),
    REQ(64, kValue, field64, kNoBit),
    REQ(66, kText, field66, kNoBit),
    REQ(67, kText, field67, kNoBit),
    REQ(68, kText, field68, kNoBit),
    REQ(69, kText, field69, kNoBit),
    REQ(70, kShortValue, field70, kNoBit),
    REQ(74, kValue, field74, kNoBit),
    REQ(75, kText, field75, kNoBit),
    REQ(80, kText, field80, kNoBit),
    ZR_FIELD(ZrCommRequest, 81, kText, field81, kNoBit, ZrFieldScope::kRequest, true),
};
const int kRequestFieldCount = sizeof kRequestFields / sizeof kRequestFields[0];

}  // namespace zrcomm::detail
