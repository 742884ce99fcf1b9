#include "records/record_json.h"

#include <arpa/inet.h>
#include <zrcomm/roles.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/errors.h"
#include "display/hex.h"
#include "display/text.h"
#include "records/member_forms.h"

namespace zrtool {

namespace {

constexpr const char* kChannelsKey = "channels";
constexpr const char* kChannels2Key = "channels2";
constexpr const char* kChannelCountKey = "channelCount";
constexpr const char* kChannelKeyKey = "key";
constexpr const char* kHexKey = "hex";
constexpr const char* kHexPrefix = "hex:";

const ZrFieldInfo* RowOf(const ZrFieldInfo* rows, int count, const std::string& member) {
  for (int i = 0; i < count; ++i) {
    if (rows[i].member != nullptr && member == rows[i].member) return &rows[i];
  }
  return nullptr;
}

bool IsNumberEncoding(ZrEncoding encoding) {
  return encoding == ZrEncoding::kValue || encoding == ZrEncoding::kShortValue ||
         encoding == ZrEncoding::kFlag || encoding == ZrEncoding::kFlag4;
}

bool IsFlagEncoding(ZrEncoding encoding) {
  return encoding == ZrEncoding::kFlag || encoding == ZrEncoding::kFlag4;
}

// Always a string: bytes that are not UTF-8 as \xHH (see TextAsJsonString).
Json TextJson(const unsigned char* text, size_t length) {
  return Json(TextAsJsonString(text, length));
}

// Hex bytes for the member `name`, with the name in any error.
std::vector<unsigned char> HexFor(const std::string& text, const std::string& name) {
  try {
    return FromHex(text);
  } catch (const ToolError& error) {
    throw ToolError(name + ": " + error.what());
  }
}

// The bytes of a text given as a string (with its \xHH escapes, see
// JsonStringBytes) or as {"hex": "..."}.
std::vector<unsigned char> TextBytes(const Json& value, const std::string& name) {
  if (value.is_string()) {
    const std::string text = JsonStringBytes(value.get_ref<const std::string&>());
    return std::vector<unsigned char>(text.begin(), text.end());
  }
  if (value.is_object() && value.size() == 1 && value.contains(kHexKey) &&
      value[kHexKey].is_string()) {
    return HexFor(value[kHexKey].get<std::string>(), name);
  }
  throw ToolError(name + ": needs a string or {\"hex\": \"...\"}");
}

void StoreNumber(const ZrFieldInfo& row, unsigned char* member, const Json& value,
                 const std::string& name) {
  const bool flag = IsFlagEncoding(row.encoding);
  int64_t number = 0;
  if (flag && value.is_boolean()) {
    number = value.get<bool>() ? 1 : 0;
  } else if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    number = n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                 ? std::numeric_limits<int64_t>::max()
                 : static_cast<int64_t>(n);
  } else if (value.is_number_integer()) {
    number = value.get<int64_t>();
  } else {
    throw ToolError(name + ": needs an integer");
  }
  if (flag) {
    if (number < 0 || number > 255) throw ToolError(name + ": a flag is a byte, 0 to 255");
    member[0] = static_cast<unsigned char>(number);
    return;
  }
  // Either reading of the 32 bits is accepted: -1 and 4294967295 alike.
  if (number < std::numeric_limits<int32_t>::min() ||
      number > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
    throw ToolError(name + ": does not fit 32 bits");
  }
  const int32_t stored = static_cast<int32_t>(static_cast<uint32_t>(number));
  std::memcpy(member, &stored, sizeof stored);
}

bool IsHexOfSize(const std::string& text, size_t size) {
  if (text.size() != 2 * size) return false;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

// A raw member in its readable form: see member_forms.h.
Json RawJson(const ZrFieldInfo& row, const unsigned char* member, MemberForm form) {
  if (form == MemberForm::kIPv4 && row.memberSize == sizeof(in_addr)) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, member, text, sizeof text);
    return Json(text);
  }
  if (form == MemberForm::kIdentity) {
    return Json(ToColonHex(member, row.memberSize));
  }
  if (form == MemberForm::kAddressText) {
    const size_t length = TextLength(member, row.memberSize);
    bool zerosAfter = true;
    for (size_t i = length; i < row.memberSize; ++i) zerosAfter = zerosAfter && member[i] == 0;
    // Only a text that reads back to the same bytes is shown as one.
    if (zerosAfter && IsPrintableUtf8(member, length) &&
        !IsHexOfSize(std::string(reinterpret_cast<const char*>(member), length), row.memberSize)) {
      return Json(std::string(reinterpret_cast<const char*>(member), length));
    }
  }
  return Json(ToHex(member, row.memberSize));
}

void StoreRaw(const ZrFieldInfo& row, unsigned char* member, const Json& value,
              const std::string& name) {
  std::vector<unsigned char> bytes;
  in_addr dotted{};
  if (value.is_string() && ReadableForm(row) == MemberForm::kAddressText &&
      !IsHexOfSize(value.get_ref<const std::string&>(), row.memberSize)) {
    // A text, unless it is the member's bytes in hex, which a text that
    // fits the member cannot be.
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() > row.memberSize) {
      throw ToolError(name + ": a text of " + std::to_string(text.size()) +
                      " bytes does not fit its " + std::to_string(row.memberSize));
    }
    bytes.assign(text.begin(), text.end());
    bytes.resize(row.memberSize, 0);
  } else if (value.is_string() && row.memberSize == sizeof dotted &&
             value.get_ref<const std::string&>().find('.') != std::string::npos) {
    if (inet_pton(AF_INET, value.get_ref<const std::string&>().c_str(), &dotted) != 1) {
      throw ToolError(name + ": \"" + value.get<std::string>() +
                      "\" is neither hex nor four dotted decimal bytes");
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(&dotted);
    bytes.assign(begin, begin + sizeof dotted);
  } else if (value.is_string()) {
    bytes = HexFor(value.get<std::string>(), name);
  } else {
    bytes = TextBytes(value, name);
  }
  if (bytes.size() != row.memberSize) {
    throw ToolError(name + ": needs exactly " + std::to_string(row.memberSize) + " bytes, got " +
                    std::to_string(bytes.size()));
  }
  if (!bytes.empty()) std::memcpy(member, bytes.data(), bytes.size());
}

void StoreText(const ZrFieldInfo& row, unsigned char* member, const Json& value,
               const std::string& name) {
  const std::vector<unsigned char> bytes = TextBytes(value, name);
  if (bytes.size() > row.memberSize) {
    throw ToolError(name + ": " + std::to_string(bytes.size()) + " bytes do not fit its " +
                    std::to_string(row.memberSize));
  }
  // Only the whole-member encoding sends what follows a zero byte. An empty
  // vector's data() may be null, which memchr must never see.
  if (row.encoding != ZrEncoding::kBytes && !bytes.empty() &&
      std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
    throw ToolError(name + ": a zero byte would end the text");
  }
  std::memset(member, 0, row.memberSize);
  if (!bytes.empty()) std::memcpy(member, bytes.data(), bytes.size());
}

// A number written on the command line, in decimal or 0x hex.
Json NumberArgument(const std::string& text, const std::string& name) {
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno != 0) {
    throw ToolError(name + ": \"" + text + "\" is not a number");
  }
  return Json(static_cast<int64_t>(number));
}

int32_t IntegerOf(const Json& value, const std::string& name) {
  if (!value.is_number_integer() || value.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
      value.get<int64_t>() > std::numeric_limits<int32_t>::max()) {
    throw ToolError(name + ": needs a 32-bit integer");
  }
  return static_cast<int32_t>(value.get<int64_t>());
}

void StoreChannel(const Json& object, ZrChConf& channel, const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    if (key == kChannelKeyKey) continue;
    const ZrFieldInfo* row = ChannelRowOf(key);
    if (row == nullptr) throw ToolError(where + ": unknown channel member \"" + key + "\"");
    StoreMemberJson(*row, row->In(channel), value, where + "." + key);
  }
}

void StoreChannels(const Json& array, std::map<int32_t, ZrChConf>& channels,
                   const std::string& mapName) {
  if (!array.is_array()) throw ToolError(mapName + ": needs an array of channels");
  channels.clear();
  for (size_t i = 0; i < array.size(); ++i) {
    const Json& object = array[i];
    const std::string where = mapName + "[" + std::to_string(i) + "]";
    if (!object.is_object() || !object.contains(kChannelKeyKey)) {
      throw ToolError(where + ": a channel is an object with a \"key\"");
    }
    const int32_t key = IntegerOf(object[kChannelKeyKey], where + ".key");
    if (channels.count(key) != 0) {
      throw ToolError(where + ": key " + std::to_string(key) + " appears twice");
    }
    StoreChannel(object, channels[key], mapName + "[" + std::to_string(key) + "]");
  }
}

Json ChannelsJson(const std::map<int32_t, ZrChConf>& channels,
                  const std::vector<const ZrFieldInfo*>& carried) {
  Json array = Json::array();
  for (const auto& [key, channel] : channels) {
    Json object{{kChannelKeyKey, key}};
    for (const ZrFieldInfo* row : carried) object[row->member] = MemberJson(*row, row->In(channel));
    array.push_back(std::move(object));
  }
  return array;
}

}  // namespace

const ZrFieldInfo* RequestRowOf(const std::string& member) {
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  return RowOf(rows, count, member);
}

const ZrFieldInfo* InputRowOf(const std::string& member) {
  if (const ZrFieldInfo* row = RequestRowOf(member); row != nullptr) return row;
  const ZrRoleInfo* role = ZrFindRole(member.c_str());
  return role != nullptr ? ZrFindField(role->fieldId) : nullptr;
}

const ZrFieldInfo* ChannelRowOf(const std::string& member) {
  int count = 0;
  const ZrFieldInfo* rows = ZrChannelFields(&count);
  return RowOf(rows, count, member);
}

Json MemberJson(const ZrFieldInfo& row, const unsigned char* member) {
  switch (row.encoding) {
    case ZrEncoding::kValue:
    case ZrEncoding::kShortValue: {
      int32_t value;
      std::memcpy(&value, member, sizeof value);
      return Json(value);
    }
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      return Json(static_cast<int>(member[0]));
    case ZrEncoding::kRaw:
      return RawJson(row, member, ShowsRawHex() ? MemberForm::kHex : ReadableForm(row));
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared:
    case ZrEncoding::kPresetPiece:
      return TextJson(member, TextLength(member, row.memberSize));
    case ZrEncoding::kBytes: {
      // Every byte travels, so bytes after a zero byte must survive too.
      const size_t text = TextLength(member, row.memberSize);
      size_t used = row.memberSize;
      while (used > 0 && member[used - 1] == 0) --used;
      if (used <= text) return TextJson(member, text);
      return Json{{kHexKey, ToHex(member, used)}};
    }
    case ZrEncoding::kMapSwitch:
      break;
  }
  return Json();
}

std::string JsonText(const Json& value, int indent) {
  // Outside strings JSON is ASCII, so every such character is in a string.
  return EscapeInvisible(value.dump(indent));
}

Json MemberJsonAs(const ZrFieldInfo& row, const unsigned char* member, MemberForm form) {
  if (row.encoding != ZrEncoding::kRaw) return MemberJson(row, member);
  return RawJson(row, member, form);
}

void StoreMemberJson(const ZrFieldInfo& row, unsigned char* member, const Json& value,
                     const std::string& name) {
  if (member == nullptr) throw ToolError(name + ": carries no member");
  if (IsNumberEncoding(row.encoding)) {
    StoreNumber(row, member, value, name);
  } else if (row.encoding == ZrEncoding::kRaw) {
    StoreRaw(row, member, value, name);
  } else {
    StoreText(row, member, value, name);
  }
}

Json RecordJson(const ZrCommRequest& record, const CarriedMembers& carried) {
  Json object = Json::object();
  const ZrFieldInfo* typeRow = RequestRowOf("type");
  object[typeRow->member] = MemberJson(*typeRow, typeRow->In(record));
  for (const ZrFieldInfo* row : carried.request) {
    if (row != typeRow) object[row->member] = MemberJson(*row, row->In(record));
  }
  if (!record.channels.empty())
    object[kChannelsKey] = ChannelsJson(record.channels, carried.channel);
  if (!record.channels2.empty()) {
    object[kChannels2Key] = ChannelsJson(record.channels2, carried.channel);
  }
  return object;
}

void StoreRecordJson(const Json& object, ZrCommRequest& record, bool* channelCountGiven) {
  if (!object.is_object()) throw ToolError("a request is a JSON object of record members");
  for (const auto& [key, value] : object.items()) {
    if (key == kChannelsKey) {
      StoreChannels(value, record.channels, key);
    } else if (key == kChannels2Key) {
      StoreChannels(value, record.channels2, key);
    } else if (key == kChannelCountKey) {
      record.channelCount = IntegerOf(value, key);
      *channelCountGiven = true;
    } else {
      const ZrFieldInfo* row = InputRowOf(key);
      if (row == nullptr) throw ToolError("unknown member \"" + key + "\"");
      StoreMemberJson(*row, row->In(record), value, key);
    }
  }
}

void StoreAssignment(const std::string& assignment, ZrCommRequest& record,
                     bool* channelCountGiven) {
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw ToolError("--set " + assignment + ": needs member=value");
  }
  std::string path = assignment.substr(0, equals);
  const std::string text = assignment.substr(equals + 1);

  if (path == kChannelCountKey) {
    record.channelCount = IntegerOf(NumberArgument(text, path), path);
    *channelCountGiven = true;
    return;
  }

  // channels.KEY.member or channels[KEY].member
  std::map<int32_t, ZrChConf>* channels = nullptr;
  int32_t key = 0;
  for (const char* mapName : {kChannels2Key, kChannelsKey}) {
    const std::string prefix = mapName;
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() <= prefix.size() ||
        (path[prefix.size()] != '.' && path[prefix.size()] != '[')) {
      continue;
    }
    std::string rest = path.substr(prefix.size() + 1);
    const size_t close = rest.find_first_of(".]");
    const size_t dot = rest.find('.', close);
    if (close == std::string::npos || dot == std::string::npos) {
      throw ToolError("--set " + assignment + ": a channel member is " + prefix + ".KEY.member");
    }
    key = IntegerOf(NumberArgument(rest.substr(0, close), path), path);
    path = rest.substr(dot + 1);
    channels = prefix == kChannelsKey ? &record.channels : &record.channels2;
    break;
  }

  const ZrFieldInfo* row = channels != nullptr ? ChannelRowOf(path) : InputRowOf(path);
  if (row == nullptr) throw ToolError("--set " + assignment + ": unknown member \"" + path + "\"");
  Json value;
  if (IsNumberEncoding(row->encoding)) {
    value = NumberArgument(text, path);
  } else if (row->encoding != ZrEncoding::kRaw && text.compare(0, 4, kHexPrefix) == 0) {
    value = Json{{kHexKey, text.substr(4)}};
  } else if (row->encoding != ZrEncoding::kRaw) {
    // A text on the command line is taken as it is, byte for byte.
    value =
        Json(TextAsJsonString(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  } else {
    value = Json(text);
  }
  if (channels != nullptr) {
    StoreMemberJson(*row, row->In((*channels)[key]), value, path);
  } else {
    StoreMemberJson(*row, row->In(record), value, path);
  }
}

int32_t ChannelCountFor(const ZrCommRequest& record) {
  int32_t highest = -1;
  for (const auto* channels : {&record.channels, &record.channels2}) {
    if (!channels->empty()) highest = std::max(highest, channels->rbegin()->first);
  }
  // The count is a 32-bit value too: no count sends the key 2147483647.
  if (highest == std::numeric_limits<int32_t>::max()) {
    throw ToolError("channel key " + std::to_string(highest) +
                    " cannot be sent: the keys sent are 0 to channelCount - 1, and channelCount "
                    "is at most 2147483647");
  }
  return highest + 1;
}

}  // namespace zrtool
