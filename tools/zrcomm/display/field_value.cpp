#include "display/field_value.h"

#include <zrcomm/catalogue.h>
#include <nlohmann/json.hpp>

#include "display/hex.h"
#include "display/text.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

uint32_t BigEndian(const unsigned char* data, int n) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | (i < n ? data[i] : 0u);
  return value;
}

std::string QuotedText(const unsigned char* data, size_t length) {
  return "\"" + ShownText(data, length) + "\"";
}

bool IsTextEncoding(ZrEncoding encoding) {
  return encoding == ZrEncoding::kText || encoding == ZrEncoding::kTextCleared ||
         encoding == ZrEncoding::kPresetPiece;
}

}  // namespace

std::string MemberCellText(const ZrFieldInfo& row, const unsigned char* member) {
  return MemberCellText(row, member, ShowsRawHex() ? MemberForm::kHex : ReadableForm(row));
}

std::string MemberCellText(const ZrFieldInfo& row, const unsigned char* member, MemberForm form) {
  // A text in hex: its bytes up to the first zero, as a profile may ask.
  if (form == MemberForm::kHex && HoldsText(row.encoding)) {
    const size_t length = TextLength(member, static_cast<size_t>(row.memberSize));
    return length == 0 ? "-" : ToHex(member, length);
  }
  // A device's text never reaches the terminal with a character that would
  // rearrange or hide what follows it, nor with a byte that is not UTF-8.
  if (IsTextEncoding(row.encoding)) {
    const size_t length = TextLength(member, row.memberSize);
    return length == 0 ? "-" : ShownText(member, length);
  }
  const Json value = MemberJsonAs(row, member, form);
  if (value.is_string()) {
    const std::string text = JsonStringBytes(value.get_ref<const std::string&>());
    return text.empty() ? "-" : ShownText(text);
  }
  if (value.is_object()) return "hex:" + value.begin()->get<std::string>();
  return value.dump();
}

std::string LengthRuleText(const ZrFieldInfo& row) {
  const int low = row.MinLength();
  const int high = row.MaxLength();
  if (low == high) return "exactly " + std::to_string(low);
  return std::to_string(low) + " to " + std::to_string(high);
}

std::string FieldValueText(const WalkedField& field) {
  if (field.length < 0) return "(no length byte)";
  if (field.cutShort) return "(runs past the end of the datagram)";
  const int n = field.length;
  if (field.isChecksum) return n >= 1 ? "0x" + ToHex(field.data, 1) : "";
  if (field.row == nullptr) return ToHex(field.data, static_cast<size_t>(n));
  if (field.breaksRule) return ToHex(field.data, static_cast<size_t>(n));

  switch (field.row->encoding) {
    case ZrEncoding::kValue:
      return std::to_string(static_cast<int32_t>(BigEndian(field.data, n)));
    case ZrEncoding::kShortValue:
      if (n == 4) return std::to_string(static_cast<int32_t>(BigEndian(field.data, n)));
      return ToHex(field.data, static_cast<size_t>(n)) + " (" + std::to_string(n) +
             " leading bytes of a value)";
    case ZrEncoding::kRaw:
      // The rule was kept, so the data fills the member exactly.
      return MemberCellText(*field.row, field.data);
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      return std::to_string(field.data[0] != 0 ? 1 : 0) +
             (field.data[0] > 1 ? " (wire byte " + std::to_string(field.data[0]) + ")" : "");
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared:
    case ZrEncoding::kPresetPiece:
    case ZrEncoding::kBytes:
      return QuotedText(field.data, TextLength(field.data, static_cast<size_t>(n))) +
             (TextLength(field.data, static_cast<size_t>(n)) < static_cast<size_t>(n)
                  ? " + " + std::to_string(n - TextLength(field.data, static_cast<size_t>(n))) +
                        " bytes from a zero byte on"
                  : "");
    case ZrEncoding::kMapSwitch:
      return field.switchesMap ? "switch to channels2"
                               : "no switch (" + ToHex(field.data, static_cast<size_t>(n)) + ")";
  }
  return ToHex(field.data, static_cast<size_t>(n));
}

}  // namespace zrtool
