// Request-level fields: each fills one member of ZrCommRequest. The rows
// come from the one list in request_field_list.h.
#include "records/field_tables.h"
#include "records/member_bytes.h"
#include "records/request_field_list.h"

namespace zrcomm::detail {

#define ZR_REQUEST_ROW(id, enc, member, bit, omit) \
  ZR_FIELD(ZrCommRequest, id, enc, member, bit, ZrFieldScope::kRequest, omit),

const ZrFieldInfo kRequestFields[] = {ZR_REQUEST_FIELD_LIST(ZR_REQUEST_ROW)};
const int kRequestFieldCount = sizeof kRequestFields / sizeof kRequestFields[0];

#undef ZR_REQUEST_ROW

}  // namespace zrcomm::detail
