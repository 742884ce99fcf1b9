// JSON strings as the tool writes them: the escapes of a JSON writer for
// '"', '\' and the controls, then the escaping rule for the rest.
#include "zrcomm/json_writer.h"

#include "zrcomm/shown_text.h"

namespace {

bool IsPlain(unsigned char c) {
  return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

void AppendEscaped(std::string* out, unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  switch (c) {
    case '"':
      *out += "\\\"";
      return;
    case '\\':
      *out += "\\\\";
      return;
    case '\b':
      *out += "\\b";
      return;
    case '\t':
      *out += "\\t";
      return;
    case '\n':
      *out += "\\n";
      return;
    case '\f':
      *out += "\\f";
      return;
    case '\r':
      *out += "\\r";
      return;
    default:
      if (c < 0x20) {
        *out += "\\u00";
        *out += kDigits[c >> 4];
        *out += kDigits[c & 0xF];
      } else {
        *out += static_cast<char>(c);
      }
  }
}

}  // namespace

void ZrAppendJsonString(std::string* out, const std::string& value) {
  bool plain = true;
  for (char c : value) plain = plain && IsPlain(static_cast<unsigned char>(c));
  *out += '"';
  if (plain) {
    *out += value;
  } else {
    std::string escaped;
    escaped.reserve(value.size() + 8);
    for (char c : value) AppendEscaped(&escaped, static_cast<unsigned char>(c));
    // The controls are escaped already; what remains of the rule is DEL and
    // the code points of more than one byte.
    *out += ZrEscapeInvisible(escaped);
  }
  *out += '"';
}

void ZrAppendJsonNumber(std::string* out, int64_t value) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* at = end;
  // In unsigned arithmetic, so that the lowest value negates too.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--at = '-';
  out->append(at, static_cast<size_t>(end - at));
}
