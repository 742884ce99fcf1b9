// How one field's data reads, for decode's field-by-field table.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_FIELD_VALUE_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_FIELD_VALUE_H

#include <string>

#include <zrcomm/member_forms.h>

#include "display/field_walk.h"

namespace zrtool {

// The value that the decoder makes of the field's data, by its encoding:
// a number, a quoted text, hex bytes, or what a map switch does.
std::string FieldValueText(const WalkedField& field);

// The row's length rule in words: "exactly 4", "0 to 128".
std::string LengthRuleText(const ZrFieldInfo& row);

// A member's value for a table cell: as in JSON, with texts bare and shown
// by the one rule (ZrShownText), an empty text as "-".
std::string MemberCellText(const ZrFieldInfo& row, const unsigned char* member);
// The same with a raw member in the form given.
std::string MemberCellText(const ZrFieldInfo& row, const unsigned char* member, ZrMemberForm form);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_FIELD_VALUE_H
