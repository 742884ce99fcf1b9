// The two catalogue tables and lookups over them, internal to the library.
#ifndef ZRCOMM_SRC_RECORDS_FIELD_TABLES_H
#define ZRCOMM_SRC_RECORDS_FIELD_TABLES_H

#include "zrcomm/catalogue.h"

namespace zrcomm::detail {

extern const ZrFieldInfo kRequestFields[];
extern const int kRequestFieldCount;
extern const ZrFieldInfo kChannelFields[];
extern const int kChannelFieldCount;

// The row of a catalogued id; every id that a body sends has one.
const ZrFieldInfo& FieldRow(unsigned id);

}  // namespace zrcomm::detail

#endif  // ZRCOMM_SRC_RECORDS_FIELD_TABLES_H
