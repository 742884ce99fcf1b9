/*
 * Converts bytes to hex text and back. The writers emit two digits per byte, high nibble first;
 * FromHex pairs digits again through one pending nibble and reports bad input by throwing
 * ToolError, so a caller gets either the whole byte sequence or none of it.
 */
#include "display/hex.h"

#include <cctype>

#include "base/errors.h"

namespace zrtool {

std::string ToHex(const unsigned char* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0xF];
  }
  return text;
}

std::string ToColonHex(const unsigned char* data, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += (i == 0 ? "" : ":") + ToHex(data + i, 1);
  return text;
}

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSeparator(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '-';
}

}  // namespace

std::vector<unsigned char> FromHex(const std::string& text) {
  std::vector<unsigned char> bytes;
  // -1 cannot be mistaken for a digit, as DigitValue gives 0 to 15 for those. In "5a", the 5 waits
  // here until the a makes 5 << 4 | 10, which is 0x5a.
  int pending = -1;  // high nibble waiting for its low one
  size_t digits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsSeparator(c)) {
      // Separators may stand between bytes but not inside one: "0 2" throws here instead of being
      // read as 02. Positions in the messages count from 1.
      if (pending >= 0) {
        throw ToolError("hex digits must come in pairs: a single digit before position " +
                        std::to_string(i + 1));
      }
      continue;
    }
    const int value = DigitValue(c);
    if (value < 0) {
      // A byte that isprint rejects is named by its value, such as \x07, to keep the message
      // itself readable.
      const std::string shown = std::isprint(static_cast<unsigned char>(c))
                                    ? std::string(1, c)
                                    : "\\x" + ToHex(reinterpret_cast<const unsigned char*>(&c), 1);
      throw ToolError("not a hex digit: '" + shown + "' at position " + std::to_string(i + 1));
    }
    ++digits;
    if (pending < 0) {
      pending = value;
    } else {
      bytes.push_back(static_cast<unsigned char>(pending << 4 | value));
      pending = -1;
    }
  }
  // Only a digit left over at the very end gets here, since a separator after a lone digit has
  // already thrown. Empty text passes and gives no bytes.
  if (pending >= 0) {
    throw ToolError("odd number of hex digits (" + std::to_string(digits) +
                    "): every byte takes two");
  }
  return bytes;
}

}  // namespace zrtool
