// libzrcomm-discovery.
//
// Which members a record carries: for a decoded record, read from its
// type's layout and the presence bits the decoder set, so that JSON and
// tables show what the datagram held without walking it a second time; for
// a record never decoded, what composing it sends.
#ifndef ZRCOMM_CARRIED_MEMBERS_H
#define ZRCOMM_CARRIED_MEMBERS_H

#include <cstdint>
#include <vector>

#include "zrcomm/catalogue.h"
#include "zrcomm/export.h"
#include "zrcomm/records.h"

struct ZrCarriedMembers {
  // The header's members, then the body's, in the order sent; then any
  // other member whose presence bit is set and that no listed member explains.
  std::vector<const ZrFieldInfo*> request;
  // The members of each channel's block (the same for every channel).
  std::vector<const ZrFieldInfo*> channel;
};

// A member with a presence bit counts as carried when its bit is set; one
// without counts as carried when the layout sends it (a text sent only when
// not empty, when it is not empty).
ZRCOMM_API ZrCarriedMembers ZrMembersCarried(const ZrCommRequest& record);

// The members that composing the record sends, by its type's layout alone:
// for a record that was never decoded, whose presence bits are not set.
ZRCOMM_API ZrCarriedMembers ZrMembersSent(const ZrCommRequest& record);

// The members a record's JSON shows: those carried for a decoded record
// (its fieldMask is not 0, since every datagram that decodes carries the
// type), those sent for one never decoded.
ZRCOMM_API ZrCarriedMembers ZrMembersShown(const ZrCommRequest& record);

// The rows of the type's body, in the order sent; empty for a type without
// a layout.
ZRCOMM_API std::vector<const ZrFieldInfo*> ZrBodyRows(int32_t type);

// True when the type's body sends the field.
ZRCOMM_API bool ZrInBody(int32_t type, const ZrFieldInfo& row);

#endif  // ZRCOMM_CARRIED_MEMBERS_H
