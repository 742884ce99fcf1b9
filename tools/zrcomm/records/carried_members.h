// Which members a decoded record carried, read from its type's layout and
// the presence bits the decoder set, so that JSON and tables show what the
// datagram held without walking it a second time.
#ifndef ZRCOMM_TOOLS_ZRCOMM_RECORDS_CARRIED_MEMBERS_H
#define ZRCOMM_TOOLS_ZRCOMM_RECORDS_CARRIED_MEMBERS_H

#include <zrcomm/catalogue.h>
#include <zrcomm/records.h>

#include <cstdint>
#include <vector>

namespace zrtool {

struct CarriedMembers {
  // The header's members, then the body's, in the order sent; then any
  // other member whose presence bit is set and that no listed member explains.
  std::vector<const ZrFieldInfo*> request;
  // The members of each channel's block (the same for every channel).
  std::vector<const ZrFieldInfo*> channel;
};

// A member with a presence bit counts as carried when its bit is set; one
// without counts as carried when the layout sends it (a text sent only when
// not empty, when it is not empty).
CarriedMembers MembersCarried(const ZrCommRequest& record);

// The members that composing the record sends, by its type's layout alone:
// for a record that was never decoded, whose presence bits are not set.
CarriedMembers MembersSent(const ZrCommRequest& record);

// The rows of the type's body, in the order sent; empty for a type without
// a layout.
std::vector<const ZrFieldInfo*> BodyRows(int32_t type);

// True when the type's body sends the field.
bool InBody(int32_t type, const ZrFieldInfo& row);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_RECORDS_CARRIED_MEMBERS_H
