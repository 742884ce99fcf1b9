// Records as JSON, both ways. Keys are the records' member names; values
// follow each member's encoding in the catalogue: numbers for value and
// flag members, hex strings for raw members (or their readable form, see
// member_forms.h), strings for texts, always (bytes that are not UTF-8 as
// \xHH, see TextAsJsonString; {"hex": "..."} is read too). Channels are
// arrays of objects under "channels" and "channels2", each with its "key".
#ifndef ZRCOMM_TOOLS_ZRCOMM_RECORDS_RECORD_JSON_H
#define ZRCOMM_TOOLS_ZRCOMM_RECORDS_RECORD_JSON_H

#include <zrcomm/catalogue.h>
#include <zrcomm/records.h>
#include <nlohmann/json.hpp>

#include <string>

#include "records/carried_members.h"
#include "records/member_forms.h"

namespace zrtool {

using Json = nlohmann::ordered_json;

// The row that carries a member, or null.
const ZrFieldInfo* RequestRowOf(const std::string& member);
const ZrFieldInfo* ChannelRowOf(const std::string& member);
// A request-level member as input names it: by member ("field11") or by
// the library's role ("name", "netmask", ...; see zrcomm/roles.h).
const ZrFieldInfo* InputRowOf(const std::string& member);

// In the member's readable form (see member_forms.h), or with --hex as it
// travels.
Json MemberJson(const ZrFieldInfo& row, const unsigned char* member);
// A raw member in the form given; any other member as MemberJson shows it.
Json MemberJsonAs(const ZrFieldInfo& row, const unsigned char* member, MemberForm form);

// Stores a JSON value into the member; `name` is the member's path for
// messages. Throws ToolError when the value does not suit the member.
void StoreMemberJson(const ZrFieldInfo& row, unsigned char* member, const Json& value,
                     const std::string& name);

// The JSON text of a value (indented when indent >= 0), with the invisible
// format characters of its strings escaped (see EscapeInvisible): what the
// tool writes wherever it writes JSON.
std::string JsonText(const Json& value, int indent = -1);

// "type" first, then the members carried (see carried_members.h), in the
// order sent, then the channels with their block's members.
Json RecordJson(const ZrCommRequest& record, const CarriedMembers& carried);

// Fills a record from a JSON object; an unknown key is an error. Besides
// the catalogued members the object may hold "channelCount"; whether it did
// is added to *channelCountGiven.
void StoreRecordJson(const Json& object, ZrCommRequest& record, bool* channelCountGiven);

// Stores "member=value" (or "channels.KEY.member=value"): numbers in
// decimal or 0x hex, raw members in hex (or dotted decimal for 4 bytes),
// texts as they are, or in hex after "hex:".
void StoreAssignment(const std::string& assignment, ZrCommRequest& record, bool* channelCountGiven);

// One more than the highest key of both maps, or 0 when both are empty.
// Throws ToolError for the key 2147483647, which no count reaches.
int32_t ChannelCountFor(const ZrCommRequest& record);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_RECORDS_RECORD_JSON_H
