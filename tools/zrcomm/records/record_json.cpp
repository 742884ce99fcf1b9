#include "records/record_json.h"

#include <zrcomm/hex.h>
#include <zrcomm/member_forms.h>
#include <zrcomm/member_values.h>
#include <zrcomm/record_json.h>
#include <zrcomm/shown_text.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/errors.h"

namespace zrtool {

namespace {

constexpr const char* kHexPrefix = "hex:";

bool rawHex = false;

Json JsonOf(const ZrMemberValue& value) {
  switch (value.kind) {
    case ZrMemberValue::Kind::kNumber:
    case ZrMemberValue::Kind::kBool:
      return Json(value.number);
    case ZrMemberValue::Kind::kHex:
      return Json{{kZrHexKey, value.text}};
    case ZrMemberValue::Kind::kNull:
      return Json();
    default:
      return Json(value.text);
  }
}

ZrMemberValue ValueOf(const Json& value) {
  if (value.is_boolean()) return ZrMemberValue::Bool(value.get<bool>());
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    return ZrMemberValue::Number(n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                                     ? std::numeric_limits<int64_t>::max()
                                     : static_cast<int64_t>(n));
  }
  if (value.is_number_integer()) return ZrMemberValue::Number(value.get<int64_t>());
  if (value.is_string()) return ZrMemberValue::String(value.get<std::string>());
  if (value.is_object() && value.size() == 1 && value.contains(kZrHexKey) &&
      value[kZrHexKey].is_string()) {
    return ZrMemberValue::Hex(value[kZrHexKey].get<std::string>());
  }
  return ZrMemberValue::Other(value.type_name());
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

}  // namespace

const ZrFieldInfo* RequestRowOf(const std::string& member) {
  return ZrRequestMemberNamed(member);
}

const ZrFieldInfo* InputRowOf(const std::string& member) {
  return ZrInputMemberNamed(member);
}

const ZrFieldInfo* ChannelRowOf(const std::string& member) {
  return ZrChannelMemberNamed(member);
}

void ShowRawHex(bool raw) {
  rawHex = raw;
}

bool ShowsRawHex() {
  return rawHex;
}

ZrRawForm RawFormShown() {
  return rawHex ? ZrRawForm::kHex : ZrRawForm::kReadable;
}

Json MemberJson(const ZrFieldInfo& row, const unsigned char* member) {
  return JsonOf(ZrMemberValueOf(row, member, rawHex ? ZrMemberForm::kHex : ZrReadableForm(row)));
}

Json MemberJsonAs(const ZrFieldInfo& row, const unsigned char* member, ZrMemberForm form) {
  if (row.encoding != ZrEncoding::kRaw) return MemberJson(row, member);
  return JsonOf(ZrMemberValueOf(row, member, form));
}

void StoreMemberJson(const ZrFieldInfo& row, unsigned char* member, const Json& value,
                     const std::string& name) {
  const ZrStatus stored = ZrStoreMemberValue(row, member, ValueOf(value), name);
  if (!stored.ok()) throw ToolError(stored.reason);
}

std::string JsonText(const Json& value, int indent) {
  // Outside strings JSON is ASCII, so every such character is in a string.
  return ZrEscapeInvisible(value.dump(indent));
}

Json RecordJson(const ZrCommRequest& record, const ZrCarriedMembers& carried) {
  return Json::parse(ZrRecordJson(record, carried, RawFormShown()));
}

void StoreRecordJson(const std::string& text, ZrCommRequest& record, bool* channelCountGiven,
                     std::vector<std::string>* keys) {
  ZrRecordJsonKeys found;
  const ZrStatus read = ZrReadRecordJson(text, &record, &found);
  if (!read.ok()) throw ToolError(read.reason);
  if (found.channelCountGiven) *channelCountGiven = true;
  if (keys != nullptr) *keys = std::move(found.keys);
}

void StoreAssignment(const std::string& assignment, ZrCommRequest& record,
                     bool* channelCountGiven) {
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw ToolError("--set " + assignment + ": needs member=value");
  }
  std::string path = assignment.substr(0, equals);
  const std::string text = assignment.substr(equals + 1);

  if (path == kZrChannelCountKey) {
    record.channelCount = IntegerOf(NumberArgument(text, path), path);
    *channelCountGiven = true;
    return;
  }

  // channels.KEY.member or channels[KEY].member
  std::map<int32_t, ZrChConf>* channels = nullptr;
  int32_t key = 0;
  for (const char* mapName : {kZrChannels2Key, kZrChannelsKey}) {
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
    channels = prefix == kZrChannelsKey ? &record.channels : &record.channels2;
    break;
  }

  const ZrFieldInfo* row = channels != nullptr ? ChannelRowOf(path) : InputRowOf(path);
  if (row == nullptr) throw ToolError("--set " + assignment + ": unknown member \"" + path + "\"");
  Json value;
  if (ZrIsNumberEncoding(row->encoding)) {
    value = NumberArgument(text, path);
  } else if (row->encoding != ZrEncoding::kRaw && text.compare(0, 4, kHexPrefix) == 0) {
    value = Json{{kZrHexKey, text.substr(4)}};
  } else if (row->encoding != ZrEncoding::kRaw) {
    // A text on the command line is taken as it is, byte for byte.
    value =
        Json(ZrTextAsJsonString(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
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
  int32_t count = 0;
  const ZrStatus counted = ZrChannelCountFor(record, &count);
  if (!counted.ok()) throw ToolError(counted.reason);
  return count;
}

std::vector<unsigned char> FromHex(const std::string& text) {
  std::vector<unsigned char> bytes;
  const ZrStatus read = ZrReadHex(text, &bytes);
  if (!read.ok()) throw ToolError(read.reason);
  return bytes;
}

}  // namespace zrtool
