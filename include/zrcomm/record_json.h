// libzrcomm-discovery.
//
// Records as JSON text, both ways: the document that the tool writes for a
// record and reads for a request. Keys are the records' member names,
// "type" first; values are those of member_values.h: numbers for values
// and flags, strings for raw members (in their readable form) and texts,
// {"hex": "..."} for a bytes member whose content a string would cut.
// Channels are arrays of objects under "channels" and "channels2", each
// with its "key" first.
#ifndef ZRCOMM_RECORD_JSON_H
#define ZRCOMM_RECORD_JSON_H

#include <string>
#include <vector>

#include "zrcomm/carried_members.h"
#include "zrcomm/export.h"
#include "zrcomm/records.h"
#include "zrcomm/status.h"

// The document's own keys besides the members.
constexpr const char* kZrChannelsKey = "channels";          // the first channel map
constexpr const char* kZrChannels2Key = "channels2";        // the map after the switch
constexpr const char* kZrChannelCountKey = "channelCount";  // read, never written
constexpr const char* kZrChannelKeyKey = "key";             // a channel's key
constexpr const char* kZrHexKey = "hex";                    // {"hex": "..."}: bytes in hex

// How raw members are written: each in its readable form, or all in hex
// as they travel.
enum class ZrRawForm { kReadable, kHex };

// Appends the JSON value of the member of `row` at `member`
// (ZrMemberValueOf: a number, a string, {"hex": "..."} or null).
ZRCOMM_API void ZrAppendMemberJson(std::string* out, const ZrFieldInfo& row,
                                   const unsigned char* member,
                                   ZrRawForm raw = ZrRawForm::kReadable);

// Appends the record's JSON object to *out, with the members `carried`
// (ZrMembersCarried for a decoded record, ZrMembersSent for one never
// decoded), in the order carried, and no white space.
ZRCOMM_API void ZrAppendRecordJson(std::string* out, const ZrCommRequest& record,
                                   const ZrCarriedMembers& carried,
                                   ZrRawForm raw = ZrRawForm::kReadable);
ZRCOMM_API std::string ZrRecordJson(const ZrCommRequest& record, const ZrCarriedMembers& carried,
                                    ZrRawForm raw = ZrRawForm::kReadable);

// What reading a request's JSON found besides its members.
struct ZrRecordJsonKeys {
  bool channelCountGiven = false;  // the object held "channelCount"
  std::vector<std::string> keys;   // the object's keys, in the order given
};

// Reads a JSON object of record members into *record (members not named
// keep their values). The reader is strict: one JSON value (RFC 8259) with
// nothing after it but white space, no key twice in an object, nesting at
// most 64 deep. Besides the catalogued members (by member name, or by the
// library's role name: "name", "netmask", see roles.h), the object may hold
// "channels", "channels2" and "channelCount". kInvalidArgument with a
// reason that names what was wrong: "not JSON: line 1, column 9: ..." for text that
// is not JSON, the member's path ("channels[2].field24: ...") for a value
// that does not suit it; *record is then unspecified.
ZRCOMM_API ZrStatus ZrReadRecordJson(const std::string& text, ZrCommRequest* record,
                                     ZrRecordJsonKeys* found = nullptr);

// The channel count that sends every channel of both maps: one more than
// the highest key, 0 when both are empty. kInvalidArgument for the key
// 2147483647, which no count reaches.
ZRCOMM_API ZrStatus ZrChannelCountFor(const ZrCommRequest& record, int32_t* count);

#endif  // ZRCOMM_RECORD_JSON_H
