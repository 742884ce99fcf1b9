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

// Decodes n data bytes into the row's member, whose length rule the caller
// has checked. Not for the map switch.
void StoreField(const ZrFieldInfo& row, unsigned char* member, const unsigned char* data, int n);

// The value of up to four bytes, most significant first; bytes that are
// not carried count as zero.
int32_t BigEndianValue(const unsigned char* data, int n);

}  // namespace zrcomm::detail

#endif  // ZRCOMM_SRC_RECORDS_FIELD_TABLES_H
