// Members as values and back: the forms of member_forms.h, the text rule of
// shown_text.h, the bytes that each encoding keeps.
#include "zrcomm/member_values.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <vector>

#include "zrcomm/hex.h"
#include "zrcomm/roles.h"
#include "zrcomm/shown_text.h"

namespace {

using Bytes = std::vector<unsigned char>;

ZrStatus Invalid(const std::string& name, const std::string& what) {
  return ZrStatus::Error(ZrErrc::kInvalidArgument, name + ": " + what);
}

// Accepts bare digits with no separators, so for a size of 4 "c6120105" passes and "c6:12:01:05"
// does not.
bool IsHexOfSize(const std::string& text, size_t size) {
  if (text.size() != 2 * size) return false;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

// Rewraps the reader's error so that the message begins with the member's name.
ZrStatus HexFor(const std::string& text, const std::string& name, Bytes* bytes) {
  const ZrStatus read = ZrReadHex(text, bytes);
  return read.ok() ? read : Invalid(name, read.reason);
}

// The bytes of a text given as a string (with its \xHH escapes), as
// {"hex": "..."} or as bytes.
ZrStatus TextBytes(const ZrMemberValue& value, const std::string& name, Bytes* bytes) {
  switch (value.kind) {
    case ZrMemberValue::Kind::kString: {
      // A string has its escapes decoded here, whereas StoreRaw copies an address text exactly as
      // given.
      const std::string text = ZrJsonStringBytes(value.text);
      bytes->assign(text.begin(), text.end());
      return ZrStatus::Ok();
    }
    case ZrMemberValue::Kind::kHex:
      return HexFor(value.text, name, bytes);
    case ZrMemberValue::Kind::kBytes:
      bytes->assign(value.text.begin(), value.text.end());
      return ZrStatus::Ok();
    default:
      return Invalid(name, "needs a string or {\"hex\": \"...\"}");
  }
}

// A flag also takes a boolean. Its byte is read from value.number in both cases, so a boolean
// value has to carry its 0 or 1 there.
ZrStatus StoreNumber(const ZrFieldInfo& row, unsigned char* member, const ZrMemberValue& value,
                     const std::string& name) {
  const bool flag = ZrIsFlagEncoding(row.encoding);
  const bool number = value.kind == ZrMemberValue::Kind::kNumber ||
                      (flag && value.kind == ZrMemberValue::Kind::kBool);
  if (!number) return Invalid(name, "needs an integer");
  if (flag) {
    if (value.number < 0 || value.number > 255) {
      return Invalid(name, "a flag is a byte, 0 to 255, not " + std::to_string(value.number));
    }
    // One byte is written even for the four-byte flag encoding; ZrMemberValueOf likewise reads
    // just member[0].
    member[0] = static_cast<unsigned char>(value.number);
    return ZrStatus::Ok();
  }
  // Either reading of the 32 bits is accepted: -1 and 4294967295 alike.
  if (value.number < std::numeric_limits<int32_t>::min() ||
      value.number > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
    return Invalid(name, std::to_string(value.number) + " does not fit 32 bits");
  }
  // Going through uint32_t folds both readings into one bit pattern: 4294967295 and -1 both become
  // 0xFFFFFFFF, stored as -1.
  const int32_t stored = static_cast<int32_t>(static_cast<uint32_t>(value.number));
  // Copied bytewise because the member pointer carries no promise of int32_t alignment.
  std::memcpy(member, &stored, sizeof stored);
  return ZrStatus::Ok();
}

// A string is tried as an address text, then as a dotted quad, then as hex; the other kinds go
// through TextBytes. Whichever path fills bytes, the member is written at the end, after the size
// check.
ZrStatus StoreRaw(const ZrFieldInfo& row, unsigned char* member, const ZrMemberValue& value,
                  const std::string& name) {
  Bytes bytes;
  in_addr dotted{};
  const bool string = value.kind == ZrMemberValue::Kind::kString;
  if (string && ZrReadableForm(row) == ZrMemberForm::kAddressText &&
      !IsHexOfSize(value.text, row.memberSize)) {
    // A text, unless it is the member's bytes in hex, which a text that
    // fits the member cannot be.
    if (value.text.size() > row.memberSize) {
      return Invalid(name, "a text of " + std::to_string(value.text.size()) +
                               " bytes does not fit its " + std::to_string(row.memberSize));
    }
    bytes.assign(value.text.begin(), value.text.end());
    // Zero padding brings the text to the full member size, which the check below demands, and
    // clears whatever a longer earlier text left behind.
    bytes.resize(row.memberSize, 0);
  } else if (string && row.memberSize == sizeof dotted &&
             value.text.find('.') != std::string::npos) {
    if (inet_pton(AF_INET, value.text.c_str(), &dotted) != 1) {
      return Invalid(name, "\"" + value.text + "\" is neither hex nor four dotted decimal bytes");
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(&dotted);
    bytes.assign(begin, begin + sizeof dotted);
  } else if (string) {
    if (ZrStatus read = HexFor(value.text, name, &bytes); !read.ok()) return read;
  } else if (ZrStatus read = TextBytes(value, name, &bytes); !read.ok()) {
    return read;
  }
  // Raw bytes are not padded or cut: for a member of 4 bytes, hex for 3 or 5 is refused.
  if (bytes.size() != row.memberSize) {
    return Invalid(name, "needs exactly " + std::to_string(row.memberSize) + " bytes, got " +
                             std::to_string(bytes.size()));
  }
  if (!bytes.empty()) std::memcpy(member, bytes.data(), bytes.size());
  return ZrStatus::Ok();
}

// A text may fill the member completely, in which case no zero byte follows it. A shorter one is
// padded with zeros.
ZrStatus StoreText(const ZrFieldInfo& row, unsigned char* member, const ZrMemberValue& value,
                   const std::string& name) {
  Bytes bytes;
  if (ZrStatus read = TextBytes(value, name, &bytes); !read.ok()) return read;
  if (bytes.size() > row.memberSize) {
    return Invalid(name, std::to_string(bytes.size()) + " bytes do not fit its " +
                             std::to_string(row.memberSize));
  }
  // Only the whole-member encoding sends what follows a zero byte. An empty
  // vector's data() may be null, which memchr must never see.
  if (row.encoding != ZrEncoding::kBytes && !bytes.empty() &&
      std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
    return Invalid(name, "a zero byte would end the text");
  }
  // Clearing first keeps the tail of a longer earlier text from surviving behind a shorter one. It
  // comes after the checks, so a refused value leaves the member as it was.
  std::memset(member, 0, row.memberSize);
  if (!bytes.empty()) std::memcpy(member, bytes.data(), bytes.size());
  return ZrStatus::Ok();
}

ZrMemberValue TextValue(const unsigned char* text, size_t length) {
  return ZrMemberValue::String(ZrTextAsJsonString(text, length));
}

// Plain hex is the fallback: for the plain and hex forms, for a dotted quad asked of a member that
// is not 4 bytes, and for an address member whose bytes would not survive as text.
ZrMemberValue RawValue(const ZrFieldInfo& row, const unsigned char* member, ZrMemberForm form) {
  if (form == ZrMemberForm::kIPv4 && row.memberSize == sizeof(in_addr)) {
    std::string text;
    ZrAppendDottedQuad(&text, member);
    return ZrMemberValue::String(std::move(text));
  }
  if (form == ZrMemberForm::kIdentity)
    return ZrMemberValue::String(ZrColonHex(member, row.memberSize));
  if (form == ZrMemberForm::kAddressText) {
    const size_t length = ZrTextLength(member, row.memberSize);
    bool zerosAfter = true;
    // A nonzero byte behind the terminator would be lost in a text, because StoreRaw pads with
    // zeros. Such a member is therefore shown in hex.
    for (size_t i = length; i < row.memberSize; ++i) zerosAfter = zerosAfter && member[i] == 0;
    std::string text(reinterpret_cast<const char*>(member), length);
    // Only a text that reads back to the same bytes is shown as one.
    if (zerosAfter && ZrIsPrintableUtf8(member, length) && !IsHexOfSize(text, row.memberSize)) {
      return ZrMemberValue::String(std::move(text));
    }
  }
  return ZrMemberValue::String(ZrHex(member, row.memberSize));
}

// Rows without a member name are skipped, since comparing a string with a null pointer is
// undefined.
const ZrFieldInfo* RowIn(const ZrFieldInfo* rows, int count, const std::string& name) {
  for (int i = 0; i < count; ++i) {
    if (rows[i].member != nullptr && name == rows[i].member) return &rows[i];
  }
  return nullptr;
}

}  // namespace

const ZrFieldInfo* ZrRequestMemberNamed(const std::string& name) {
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  return RowIn(rows, count, name);
}

// Member names take precedence over role names. A role leads to its field by id, and a name that
// is neither gives null.
const ZrFieldInfo* ZrInputMemberNamed(const std::string& name) {
  if (const ZrFieldInfo* row = ZrRequestMemberNamed(name); row != nullptr) return row;
  const ZrRoleInfo* role = ZrFindRole(name.c_str());
  return role != nullptr ? ZrFindField(role->fieldId) : nullptr;
}

const ZrFieldInfo* ZrChannelMemberNamed(const std::string& name) {
  int count = 0;
  const ZrFieldInfo* rows = ZrChannelFields(&count);
  return RowIn(rows, count, name);
}

// The member must not be null and must hold at least the bytes that its encoding reads, four for
// the value encodings. The form matters to raw rows alone; the others ignore it.
ZrMemberValue ZrMemberValueOf(const ZrFieldInfo& row, const unsigned char* member,
                              ZrMemberForm form) {
  switch (row.encoding) {
    case ZrEncoding::kValue:
    case ZrEncoding::kShortValue: {
      int32_t value;
      // Copied out because the member may not be aligned for an int32_t.
      std::memcpy(&value, member, sizeof value);
      return ZrMemberValue::Number(value);
    }
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      return ZrMemberValue::Number(member[0]);
    case ZrEncoding::kRaw:
      return RawValue(row, member, form);
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared:
    case ZrEncoding::kPresetPiece:
      return TextValue(member, ZrTextLength(member, row.memberSize));
    case ZrEncoding::kBytes: {
      // Every byte travels, so bytes after a zero byte must survive too.
      const size_t text = ZrTextLength(member, row.memberSize);
      size_t used = row.memberSize;
      while (used > 0 && member[used - 1] == 0) --used;
      // Here used is the length without trailing zeros. In a member of 8 bytes, "ab" and six zeros
      // give used 2 and text 2, so a string is returned. The bytes 61 62 00 63 and four zeros give
      // used 4 and text 2, so hex 61620063 is returned. StoreText restores the dropped zeros.
      if (used <= text) return TextValue(member, text);
      return ZrMemberValue::Hex(ZrHex(member, used));
    }
    case ZrEncoding::kMapSwitch:
      break;
  }
  // Reached for the map switch, which has no member to show.
  return ZrMemberValue{};
}

// The inverse of ZrMemberValueOf. Encodings that are neither numbers nor raw are stored as texts.
// Each of the three store functions checks the value before it writes, so on an error the member
// keeps its old content.
ZrStatus ZrStoreMemberValue(const ZrFieldInfo& row, unsigned char* member,
                            const ZrMemberValue& value, const std::string& name) {
  if (member == nullptr || row.encoding == ZrEncoding::kMapSwitch) {
    return Invalid(name, "carries no member");
  }
  if (ZrIsNumberEncoding(row.encoding)) return StoreNumber(row, member, value, name);
  if (row.encoding == ZrEncoding::kRaw) return StoreRaw(row, member, value, name);
  return StoreText(row, member, value, name);
}
