// libzrcomm-discovery.
//
// Which members two records hold alike, by one rule: the one by which the
// configuration confirms a setting and the bindings compare records.
#ifndef ZRCOMM_RECORD_COMPARE_H
#define ZRCOMM_RECORD_COMPARE_H

#include <cstdint>
#include <vector>

#include "zrcomm/catalogue.h"
#include "zrcomm/export.h"
#include "zrcomm/records.h"

// Two members of `row` alike as they travel: a text by its text (what
// follows the terminator does not count), a flag by its one byte that is
// sent, anything else byte for byte.
ZRCOMM_API bool ZrSameMember(const ZrFieldInfo& row, const unsigned char* a,
                             const unsigned char* b);

// The request-level members among the field ids `ids` (count of them) that
// differ between `a` and `b`, in the order of `ids`; with `ids` null, every
// request-level member of the catalogue, in id order. Ids without a
// request-level member are passed over. Channels are not compared.
ZRCOMM_API std::vector<const ZrFieldInfo*> ZrDifferingMembers(const ZrCommRequest& a,
                                                              const ZrCommRequest& b,
                                                              const uint8_t* ids = nullptr,
                                                              int count = 0);

#endif  // ZRCOMM_RECORD_COMPARE_H
