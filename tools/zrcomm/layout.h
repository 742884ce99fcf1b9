// Which request-level fields a request type's datagram carries, learnt from
// the library itself: an empty record of the type is composed and walked.
// The tool thus never keeps its own copy of the bodies' layouts.
#ifndef ZRCOMM_TOOLS_ZRCOMM_LAYOUT_H
#define ZRCOMM_TOOLS_ZRCOMM_LAYOUT_H

#include <zrcomm/catalogue.h>

#include <cstdint>
#include <vector>

namespace zrtool {

// Rows of the request-level fields that every composable type sends.
const std::vector<const ZrFieldInfo*>& HeaderRows();

// Rows of the request-level fields that the type's body adds to the
// header, in the order sent; empty for a type without a layout.
std::vector<const ZrFieldInfo*> BodyRows(int32_t type);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_LAYOUT_H
