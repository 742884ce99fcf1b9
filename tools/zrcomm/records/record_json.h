// The tool's side of records as JSON: the library's member values and
// record documents (zrcomm/member_values.h, zrcomm/record_json.h) as
// nlohmann values, for the documents the tool builds around them, and the
// --set assignments of the command line.
#ifndef ZRCOMM_TOOLS_ZRCOMM_RECORDS_RECORD_JSON_H
#define ZRCOMM_TOOLS_ZRCOMM_RECORDS_RECORD_JSON_H

#include <zrcomm/carried_members.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/member_forms.h>
#include <zrcomm/record_json.h>
#include <zrcomm/records.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zrtool {

using Json = nlohmann::ordered_json;

// The row that carries a member, or null (see zrcomm/member_values.h).
const ZrFieldInfo* RequestRowOf(const std::string& member);
const ZrFieldInfo* ChannelRowOf(const std::string& member);
// A request-level member as input names it: by member ("field11") or by
// the library's role ("name", "netmask", ...; see zrcomm/roles.h).
const ZrFieldInfo* InputRowOf(const std::string& member);

// --hex: every raw member in hex, as it travels. Chosen once per run from
// the command line, before anything is printed.
void ShowRawHex(bool raw);
bool ShowsRawHex();
// How raw members are written in this run's JSON.
ZrRawForm RawFormShown();

// In the member's readable form, or with --hex as it travels.
Json MemberJson(const ZrFieldInfo& row, const unsigned char* member);
// A raw member in the form given; any other member as MemberJson shows it.
Json MemberJsonAs(const ZrFieldInfo& row, const unsigned char* member, ZrMemberForm form);

// Stores a JSON value into the member; `name` is the member's path for
// messages. Throws ToolError when the value does not suit the member.
void StoreMemberJson(const ZrFieldInfo& row, unsigned char* member, const Json& value,
                     const std::string& name);

// The JSON text of a value (indented when indent >= 0), with the invisible
// format characters of its strings escaped (see ZrEscapeInvisible): what
// the tool writes wherever it writes JSON.
std::string JsonText(const Json& value, int indent = -1);

// The library's document of the record (zrcomm/record_json.h) as a value.
Json RecordJson(const ZrCommRequest& record, const ZrCarriedMembers& carried);

// Fills a record from a request's JSON text (see ZrReadRecordJson); whether
// it held "channelCount" is added to *channelCountGiven, and its keys to
// *keys when not null. Throws ToolError naming what was wrong.
void StoreRecordJson(const std::string& text, ZrCommRequest& record, bool* channelCountGiven,
                     std::vector<std::string>* keys = nullptr);

// Stores "member=value" (or "channels.KEY.member=value"): numbers in
// decimal or 0x hex, raw members in hex (or dotted decimal for 4 bytes),
// texts as they are, or in hex after "hex:".
void StoreAssignment(const std::string& assignment, ZrCommRequest& record, bool* channelCountGiven);

// One more than the highest key of both maps, or 0 when both are empty.
// Throws ToolError for the key 2147483647, which no count reaches.
int32_t ChannelCountFor(const ZrCommRequest& record);

// The bytes of hex text (see ZrReadHex); throws ToolError naming the fault.
std::vector<unsigned char> FromHex(const std::string& text);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_RECORDS_RECORD_JSON_H
