// Hexadecimal text of bytes, and the big-endian read of a value's bytes.
#include "zrcomm/hex.h"

#include <cctype>

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// The cast matters because isspace is undefined for a negative char, which bytes from 0x80 up can
// be.
bool IsSeparator(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '-';
}

}  // namespace

void ZrAppendHex(std::string* out, const unsigned char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    *out += kDigits[data[i] >> 4];
    *out += kDigits[data[i] & 0xF];
  }
}

void ZrAppendColonHex(std::string* out, const unsigned char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (i != 0) *out += ':';
    *out += kDigits[data[i] >> 4];
    *out += kDigits[data[i] & 0xF];
  }
}

std::string ZrHex(const unsigned char* data, size_t length) {
  std::string text;
  text.reserve(length * 2);
  ZrAppendHex(&text, data, length);
  return text;
}

std::string ZrColonHex(const unsigned char* data, size_t length) {
  std::string text;
  // Two digits and a colon for each byte, one more than needed because the first byte has no
  // colon.
  text.reserve(length * 3);
  ZrAppendColonHex(&text, data, length);
  return text;
}

// Separators may stand between pairs but not inside one: "02:5a c6" gives three bytes, while
// "0:25" fails at position 2. Empty text succeeds with no bytes. After an error, bytes still holds
// the pairs read before it, so callers must check the status first.
ZrStatus ZrReadHex(const std::string& text, std::vector<unsigned char>* bytes) {
  bytes->clear();
  int pending = -1;  // high nibble waiting for its low one
  size_t digits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsSeparator(c)) {
      if (pending >= 0) {
        return ZrStatus::Error(ZrErrc::kInvalidArgument,
                               "hex digits must come in pairs: a single digit before position " +
                                   std::to_string(i + 1));
      }
      continue;
    }
    const int value = ZrHexDigit(c);
    if (value < 0) {
      const auto byte = static_cast<unsigned char>(c);
      // An unprintable byte is shown as \x and two digits, which keeps the message readable.
      const std::string shown =
          std::isprint(byte) != 0 ? std::string(1, c) : "\\x" + ZrHex(&byte, 1);
      return ZrStatus::Error(
          ZrErrc::kInvalidArgument,
          "not a hex digit: '" + shown + "' at position " + std::to_string(i + 1));
    }
    ++digits;
    if (pending < 0) {
      pending = value;
    } else {
      bytes->push_back(static_cast<unsigned char>(pending << 4 | value));
      pending = -1;
    }
  }
  if (pending >= 0) {
    return ZrStatus::Error(
        ZrErrc::kInvalidArgument,
        "odd number of hex digits (" + std::to_string(digits) + "): every byte takes two");
  }
  return ZrStatus::Ok();
}

// Bytes beyond n count as zero on the low side, so 12 34 with n = 2 reads as 0x12340000, not
// 0x1234. Bytes past the fourth are ignored, and n of zero or less gives 0 without touching data.
int32_t ZrBigEndianValue(const unsigned char* data, int n) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | (i < n ? data[i] : 0u);
  return static_cast<int32_t>(value);
}
