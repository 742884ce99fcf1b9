// The record's JSON document: written member by member from member values,
// read through the strict reader of json_document.h.
#include "zrcomm/record_json.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

#include "json_document.h"
#include "zrcomm/hex.h"
#include "zrcomm/json_writer.h"
#include "zrcomm/member_values.h"
#include "zrcomm/shown_text.h"

namespace {

using zrjson::Node;

// --- writing ---

void AppendValue(std::string* out, const ZrMemberValue& value) {
  // Numbers and booleans share value.number, so a boolean comes out as a JSON number, while
  // ValueOf also accepts JSON's own boolean literals on reading.
  switch (value.kind) {
    case ZrMemberValue::Kind::kNumber:
    case ZrMemberValue::Kind::kBool:
      ZrAppendJsonNumber(out, value.number);
      return;
    case ZrMemberValue::Kind::kString:
    case ZrMemberValue::Kind::kBytes:
    case ZrMemberValue::Kind::kOther:
      ZrAppendJsonString(out, value.text);
      return;
    // The wrapping object keeps hex apart from ordinary text; ValueOf turns such a one-member
    // object back into a Hex value.
    case ZrMemberValue::Kind::kHex:
      *out += "{\"hex\":";
      ZrAppendJsonString(out, value.text);
      *out += '}';
      return;
    case ZrMemberValue::Kind::kNull:
      break;
  }
  *out += "null";
}

// The member name goes out unescaped, so row.member must need no JSON escaping. The caller writes
// any separating comma.
void AppendMember(std::string* out, const ZrFieldInfo& row, const unsigned char* member,
                  ZrRawForm raw) {
  *out += '"';
  *out += row.member;
  *out += "\":";
  ZrAppendMemberJson(out, row, member, raw);
}

// Starts with a comma, so some member must already stand in the object; ZrAppendRecordJson ensures
// that by writing the type first. Channels come out in ascending key order because the map is
// sorted.
void AppendChannels(std::string* out, const char* name, const std::map<int32_t, ZrChConf>& channels,
                    const std::vector<const ZrFieldInfo*>& carried, ZrRawForm raw) {
  *out += ",\"";
  *out += name;
  *out += "\":[";
  bool first = true;
  for (const auto& [key, channel] : channels) {
    if (!first) *out += ',';
    first = false;
    *out += "{\"key\":";
    ZrAppendJsonNumber(out, key);
    for (const ZrFieldInfo* row : carried) {
      // The key was just written from the map's own key; writing its row too would repeat the
      // member in the object.
      if (std::strcmp(row->member, kZrChannelKeyKey) == 0) continue;
      *out += ',';
      AppendMember(out, *row, row->In(channel), raw);
    }
    *out += '}';
  }
  *out += ']';
}

// Looked up once and kept. ZrAppendRecordJson dereferences the result unchecked and compares it
// with carried rows by address, so the request table must hold a row named "type".
const ZrFieldInfo* TypeRow() {
  static const ZrFieldInfo* row = ZrRequestMemberNamed("type");
  return row;
}

// --- reading ---

ZrStatus Invalid(const std::string& what) {
  return ZrStatus::Error(ZrErrc::kInvalidArgument, what);
}

// Decides nothing about whether a value suits its member: an array, or an object of another shape,
// becomes Other with its type's name, and ZrStoreMemberValue gets that to judge.
ZrMemberValue ValueOf(const Node& node) {
  switch (node.type) {
    case Node::Type::kInteger:
      return ZrMemberValue::Number(node.integer);
    case Node::Type::kBool:
      return ZrMemberValue::Bool(node.boolean);
    case Node::Type::kString:
      return ZrMemberValue::String(node.string);
    case Node::Type::kObject:
      // The size test comes first, so members[0] exists when it is read.
      if (node.members.size() == 1 && node.members[0].first == kZrHexKey &&
          node.members[0].second.type == Node::Type::kString) {
        return ZrMemberValue::Hex(node.members[0].second.string);
      }
      break;
    default:
      break;
  }
  return ZrMemberValue::Other(zrjson::TypeName(node.type));
}

// The range is checked before the cast, so 2147483648 is refused instead of turning into another
// number. On an error *value keeps what it held.
ZrStatus IntegerOf(const Node& node, const std::string& name, int32_t* value) {
  if (node.type != Node::Type::kInteger || node.integer < std::numeric_limits<int32_t>::min() ||
      node.integer > std::numeric_limits<int32_t>::max()) {
    return Invalid(name + ": needs a 32-bit integer");
  }
  *value = static_cast<int32_t>(node.integer);
  return ZrStatus::Ok();
}

ZrStatus StoreChannel(const Node& object, ZrChConf& channel, const std::string& where) {
  for (const auto& [key, value] : object.members) {
    // StoreChannels has already read the key and chosen the map entry by it.
    if (key == kZrChannelKeyKey) continue;
    const ZrFieldInfo* row = ZrChannelMemberNamed(key);
    if (row == nullptr) return Invalid(where + ": unknown channel member \"" + key + "\"");
    if (ZrStatus stored =
            ZrStoreMemberValue(*row, row->In(channel), ValueOf(value), where + "." + key);
        !stored.ok()) {
      return stored;
    }
  }
  return ZrStatus::Ok();
}

// Replaces the map's contents rather than merging into them. A value that is not an array is
// refused before the clear and leaves the map as it was; a later error leaves the channels stored
// so far, the failing one perhaps half filled.
ZrStatus StoreChannels(const Node& array, std::map<int32_t, ZrChConf>& channels,
                       const std::string& mapName) {
  if (array.type != Node::Type::kArray) return Invalid(mapName + ": needs an array of channels");
  channels.clear();
  for (size_t i = 0; i < array.items.size(); ++i) {
    const Node& object = array.items[i];
    // Until the key is known, messages name the channel by its array position; StoreChannel's
    // messages name it by key. With key 5 in the first object, the prefix changes from [0] to [5].
    const std::string where = mapName + "[" + std::to_string(i) + "]";
    const Node* keyNode =
        object.type == Node::Type::kObject ? object.Find(kZrChannelKeyKey) : nullptr;
    if (keyNode == nullptr) return Invalid(where + ": a channel is an object with a \"key\"");
    int32_t key = 0;
    if (ZrStatus read = IntegerOf(*keyNode, where + ".key", &key); !read.ok()) return read;
    // Must come before channels[key] below, which would create the entry or silently reuse the
    // earlier one.
    if (channels.count(key) != 0) {
      return Invalid(where + ": key " + std::to_string(key) + " appears twice");
    }
    // channels[key] makes a fresh channel, so an object holding just its key still adds one, and
    // members it leaves out keep their initial values.
    if (ZrStatus stored =
            StoreChannel(object, channels[key], mapName + "[" + std::to_string(key) + "]");
        !stored.ok()) {
      return stored;
    }
  }
  return ZrStatus::Ok();
}

}  // namespace

void ZrAppendMemberJson(std::string* out, const ZrFieldInfo& row, const unsigned char* member,
                        ZrRawForm raw) {
  // A request for hex overrides the row's own readable form. Numbers, flags and plain ASCII texts
  // below are written without looking at the form.
  const ZrMemberForm form = raw == ZrRawForm::kHex ? ZrMemberForm::kHex : ZrReadableForm(row);
  // The value of ZrMemberValueOf, written without making it first where
  // that is plain to do: the members of every row of a listing.
  switch (row.encoding) {
    case ZrEncoding::kValue:
    case ZrEncoding::kShortValue: {
      // Copied out because member is a bare byte pointer with no promise of alignment for an
      // int32_t.
      int32_t value;
      std::memcpy(&value, member, sizeof value);
      ZrAppendJsonNumber(out, value);
      return;
    }
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      ZrAppendJsonNumber(out, member[0]);
      return;
    case ZrEncoding::kRaw:
      // Leaves before the opening quote is written, so the general path at the end starts with
      // nothing half done.
      if (form == ZrMemberForm::kAddressText) break;
      *out += '"';
      // A dotted quad needs exactly four bytes; a member of another size with this form falls
      // through to plain hex.
      if (form == ZrMemberForm::kIPv4 && row.memberSize == 4) {
        ZrAppendDottedQuad(out, member);
      } else if (form == ZrMemberForm::kIdentity) {
        ZrAppendColonHex(out, member, row.memberSize);
      } else {
        ZrAppendHex(out, member, row.memberSize);
      }
      *out += '"';
      return;
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared:
    case ZrEncoding::kPresetPiece: {
      // A text of printable ASCII without a quote or a backslash is its own
      // JSON string.
      const size_t length = ZrTextLength(member, row.memberSize);
      bool plain = true;
      for (size_t i = 0; i < length && plain; ++i) {
        // The upper bound shuts out DEL and every byte of a multi-byte UTF-8 character: "é" is C3
        // A9 and stops at C3. An empty text passes and is written as "".
        plain = member[i] >= 0x20 && member[i] < 0x7F && member[i] != '"' && member[i] != '\\';
      }
      if (!plain) break;
      *out += '"';
      out->append(reinterpret_cast<const char*>(member), length);
      *out += '"';
      return;
    }
    default:
      break;
  }
  AppendValue(out, ZrMemberValueOf(row, member, form));
}

void ZrAppendRecordJson(std::string* out, const ZrCommRequest& record,
                        const ZrCarriedMembers& carried, ZrRawForm raw) {
  const ZrFieldInfo* typeRow = TypeRow();
  *out += '{';
  AppendMember(out, *typeRow, typeRow->In(record), raw);
  for (const ZrFieldInfo* row : carried.request) {
    // The type was written ahead of the loop, whether carried or not, so its row is skipped here.
    if (row == typeRow) continue;
    *out += ',';
    AppendMember(out, *row, row->In(record), raw);
  }
  // An empty map is left out altogether. On reading, an absent map leaves the record's channels
  // alone, whereas an empty array clears them.
  if (!record.channels.empty()) {
    AppendChannels(out, kZrChannelsKey, record.channels, carried.channel, raw);
  }
  if (!record.channels2.empty()) {
    AppendChannels(out, kZrChannels2Key, record.channels2, carried.channel, raw);
  }
  *out += '}';
}

std::string ZrRecordJson(const ZrCommRequest& record, const ZrCarriedMembers& carried,
                         ZrRawForm raw) {
  std::string out;
  ZrAppendRecordJson(&out, record, carried, raw);
  return out;
}

// Stores straight into the record in document order and stops at the first error, so members
// before the faulty one stay changed. Members that the document does not name keep their values; a
// caller needing all or nothing must pass a copy.
ZrStatus ZrReadRecordJson(const std::string& text, ZrCommRequest* record, ZrRecordJsonKeys* found) {
  Node document;
  if (ZrStatus parsed = zrjson::Parse(text, &document); !parsed.ok()) return parsed;
  if (document.type != Node::Type::kObject) {
    return Invalid("a request is a JSON object of record members");
  }
  ZrRecordJsonKeys keys;
  for (const auto& [key, value] : document.members) {
    keys.keys.push_back(key);
    ZrStatus stored = ZrStatus::Ok();
    if (key == kZrChannelsKey) {
      stored = StoreChannels(value, record->channels, key);
    } else if (key == kZrChannels2Key) {
      stored = StoreChannels(value, record->channels2, key);
    } else if (key == kZrChannelCountKey) {
      stored = IntegerOf(value, key, &record->channelCount);
      keys.channelCountGiven = true;
    } else if (const ZrFieldInfo* row = ZrInputMemberNamed(key); row != nullptr) {
      stored = ZrStoreMemberValue(*row, row->In(*record), ValueOf(value), key);
    } else {
      stored = Invalid("unknown member \"" + key + "\"");
    }
    if (!stored.ok()) return stored;
  }
  // Reached on success alone, so after an error *found is untouched. A caller without interest in
  // the keys passes null.
  if (found != nullptr) *found = std::move(keys);
  return ZrStatus::Ok();
}

// The count follows from the highest key, not from the number of channels: keys 0 and 4 in one map
// and 2 in the other give 5. Two empty maps, or negative keys alone, leave highest at -1 and give
// 0.
ZrStatus ZrChannelCountFor(const ZrCommRequest& record, int32_t* count) {
  int32_t highest = -1;
  for (const auto* channels : {&record.channels, &record.channels2}) {
    // The map is sorted, so its last entry has the highest key; rbegin needs the map to be
    // non-empty.
    if (!channels->empty()) highest = std::max(highest, channels->rbegin()->first);
  }
  // The count is a 32-bit value too: no count sends the key 2147483647.
  if (highest == std::numeric_limits<int32_t>::max()) {
    return Invalid("channel key " + std::to_string(highest) +
                   " cannot be sent: the keys sent are 0 to channelCount - 1, and channelCount "
                   "is at most 2147483647");
  }
  *count = highest + 1;
  return ZrStatus::Ok();
}
