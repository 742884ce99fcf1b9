/*
 * Renders wire data and record members as short texts. FieldValueText handles a field from
 * WalkDatagram, first the cases where the data cannot be read by its encoding and then one case
 * per encoding; raw fields go on to MemberCellText. MemberCellText handles a member of a known
 * size, where an empty text becomes "-".
 */
#include "display/field_value.h"

#include <zrcomm/catalogue.h>
#include <nlohmann/json.hpp>

#include <zrcomm/hex.h>
#include <zrcomm/shown_text.h>
#include "records/record_json.h"

namespace zrtool {

namespace {

std::string QuotedText(const unsigned char* data, size_t length) {
  return "\"" + ZrShownText(data, length) + "\"";
}

}  // namespace

std::string MemberCellText(const ZrFieldInfo& row, const unsigned char* member) {
  // Picks the form without a profile; callers that have one pass its form to the other overload.
  return MemberCellText(row, member, ShowsRawHex() ? ZrMemberForm::kHex : ZrReadableForm(row));
}

std::string MemberCellText(const ZrFieldInfo& row, const unsigned char* member, ZrMemberForm form) {
  // A text in hex: its bytes up to the first zero, as a profile may ask.
  if (form == ZrMemberForm::kHex && ZrHoldsText(row.encoding)) {
    // The bytes 31 32 00 35 show as 3132: whatever follows the first zero is left out.
    const size_t length = ZrTextLength(member, static_cast<size_t>(row.memberSize));
    return length == 0 ? "-" : ZrHex(member, length);
  }
  // A device's text never reaches the terminal with a character that would
  // rearrange or hide what follows it, nor with a byte that is not UTF-8.
  if (ZrIsTextEncoding(row.encoding)) {
    const size_t length = ZrTextLength(member, row.memberSize);
    return length == 0 ? "-" : ZrShownText(member, length);
  }
  // What is left takes its value from the same conversion as the JSON output, so a cell and a JSON
  // line agree on it.
  const Json value = MemberJsonAs(row, member, form);
  if (value.is_string()) {
    const std::string text = ZrJsonStringBytes(value.get_ref<const std::string&>());
    return text.empty() ? "-" : ZrShownText(text);
  }
  // Shows the object's first entry, which must be a string, as get throws for another type.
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
  // These two tests must come first: without a length byte there is no data, and a field cut short
  // claims bytes beyond the datagram, so neither may be read.
  if (field.length < 0) return "(no length byte)";
  if (field.cutShort) return "(runs past the end of the datagram)";
  const int n = field.length;
  // Shows just the first byte, even if the field has the wrong length; an empty one gives an empty
  // text.
  if (field.isChecksum) return n >= 1 ? "0x" + ZrHex(field.data, 1) : "";
  if (field.row == nullptr) return ZrHex(field.data, static_cast<size_t>(n));
  // Data of a length the row does not accept is shown as plain hex, so the cases below can count
  // on an accepted length.
  if (field.breaksRule) return ZrHex(field.data, static_cast<size_t>(n));

  switch (field.row->encoding) {
    case ZrEncoding::kValue:
      return std::to_string(ZrBigEndianValue(field.data, n));
    case ZrEncoding::kShortValue:
      if (n == 4) return std::to_string(ZrBigEndianValue(field.data, n));
      // Fewer than four bytes are not turned into a number: 01 02 shows as "0102 (2 leading bytes
      // of a value)".
      return ZrHex(field.data, static_cast<size_t>(n)) + " (" + std::to_string(n) +
             " leading bytes of a value)";
    case ZrEncoding::kRaw:
      // The rule was kept, so the data fills the member exactly.
      return MemberCellText(*field.row, field.data);
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      // Any byte but zero reads as 1, and one above 1 is also named: 3 gives "1 (wire byte 3)".
      return std::to_string(field.data[0] != 0 ? 1 : 0) +
             (field.data[0] > 1 ? " (wire byte " + std::to_string(field.data[0]) + ")" : "");
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared:
    case ZrEncoding::kPresetPiece:
    case ZrEncoding::kBytes:
      // Five bytes holding lab, a zero and one more byte give "lab" in quotes, then " + 2 bytes
      // from a zero byte on".
      return QuotedText(field.data, ZrTextLength(field.data, static_cast<size_t>(n))) +
             (ZrTextLength(field.data, static_cast<size_t>(n)) < static_cast<size_t>(n)
                  ? " + " + std::to_string(n - ZrTextLength(field.data, static_cast<size_t>(n))) +
                        " bytes from a zero byte on"
                  : "");
    case ZrEncoding::kMapSwitch:
      return field.switchesMap ? "switch to channels2"
                               : "no switch (" + ZrHex(field.data, static_cast<size_t>(n)) + ")";
  }
  return ZrHex(field.data, static_cast<size_t>(n));
}

}  // namespace zrtool
