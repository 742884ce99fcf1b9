// The one escaping rule for texts, and the UTF-8 steps that it rests on.
#include "zrcomm/shown_text.h"

#include "zrcomm/hex.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>

namespace {

// Length of the UTF-8 sequence that starts with lead, or 0 if lead cannot
// start one.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The code point of the well-formed sequence of n bytes at data.
uint32_t CodePoint(const unsigned char* data, size_t n) {
  if (n == 1) return data[0];
  uint32_t code = data[0] & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) code = code << 6 | (data[k] & 0x3F);
  return code;
}

// Length of the well-formed sequence at data[i], or 0.
size_t WellFormedLength(const unsigned char* data, size_t i, size_t length) {
  const size_t n = SequenceLength(data[i]);
  if (n == 0 || i + n > length) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((data[i + k] & 0xC0) != 0x80) return 0;
  }
  static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  const uint32_t code = CodePoint(data + i, n);
  if (code < kMinimum[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return n;
}

// A UTF-8 character-type locale for wcwidth, whatever the user's locale:
// the width of a character does not depend on the language.
locale_t Utf8Locale() {
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      const locale_t made = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
      if (made != static_cast<locale_t>(0)) return made;
    }
    return static_cast<locale_t>(0);
  }();
  return locale;
}

// Columns of one code point: wcwidth's under a UTF-8 locale, else wide
// for the main East Asian blocks; never less than 0.
size_t CodePointWidth(uint32_t code) {
  const locale_t utf8 = Utf8Locale();
  if (utf8 != static_cast<locale_t>(0)) {
    const locale_t previous = uselocale(utf8);
    const int width = wcwidth(static_cast<wchar_t>(code));
    uselocale(previous);
    return width < 0 ? 1 : static_cast<size_t>(width);
  }
  const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                    (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                    (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                    (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
  return wide ? 2 : 1;
}

// A range of code points, first and last included.
struct CodePointRange {
  uint32_t first;
  uint32_t last;
};

constexpr CodePointRange kEscapedRanges[] = {
#include "escaped_ranges.inc"
};

void AppendHex(std::string& out, uint32_t value, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// \xHH with HH from 80 to ff at data: the escape of a byte that is not
// well-formed UTF-8 (every byte below 80 is).
bool ReadsAsByteEscape(const unsigned char* data, size_t length) {
  return length >= 4 && data[0] == '\\' && data[1] == 'x' &&
         ZrHexDigit(static_cast<char>(data[2])) >= 8 && ZrHexDigit(static_cast<char>(data[3])) >= 0;
}

}  // namespace

bool ZrIsEscapedCodePoint(uint32_t code) {
  const auto after = std::upper_bound(
      std::begin(kEscapedRanges), std::end(kEscapedRanges), code,
      [](uint32_t value, const CodePointRange& range) { return value < range.first; });
  return after != std::begin(kEscapedRanges) && code <= std::prev(after)->last;
}

bool ZrIsPrintableUtf8(const unsigned char* data, size_t length) {
  size_t i = 0;
  while (i < length) {
    const size_t n = WellFormedLength(data, i, length);
    if (n == 0 || ZrIsEscapedCodePoint(CodePoint(data + i, n))) return false;
    i += n;
  }
  return true;
}

std::string ZrShownText(const unsigned char* data, size_t length) {
  std::string shown;
  shown.reserve(length);
  size_t i = 0;
  while (i < length) {
    const size_t n = WellFormedLength(data, i, length);
    if (n == 0) {
      shown += "\\x";
      AppendHex(shown, data[i], 2);
      ++i;
      continue;
    }
    const uint32_t code = CodePoint(data + i, n);
    if (!ZrIsEscapedCodePoint(code)) {
      shown.append(reinterpret_cast<const char*>(data + i), n);
    } else if (code <= 0xFFFF) {
      shown += "\\u";
      AppendHex(shown, code, 4);
    } else {
      shown += "\\u{";
      AppendHex(shown, code, code > 0xFFFFF ? 6 : 5);
      shown += "}";
    }
    i += n;
  }
  return shown;
}

std::string ZrShownText(const std::string& text) {
  return ZrShownText(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string ZrTextAsJsonString(const unsigned char* data, size_t length) {
  std::string value;
  value.reserve(length);
  size_t i = 0;
  while (i < length) {
    const size_t n = WellFormedLength(data, i, length);
    if (n == 0) {
      value += "\\x";
      AppendHex(value, data[i], 2);
      ++i;
      continue;
    }
    if (data[i] == '\\') {
      // Doubled only where the reader would otherwise take it for the
      // start of an escape.
      const bool beforeEscape =
          i + 1 < length && (data[i + 1] == '\\' || WellFormedLength(data, i + 1, length) == 0 ||
                             ReadsAsByteEscape(data + i, length - i));
      value += beforeEscape ? "\\\\" : "\\";
    } else {
      value.append(reinterpret_cast<const char*>(data + i), n);
    }
    i += n;
  }
  return value;
}

std::string ZrJsonStringBytes(const std::string& value) {
  const auto* data = reinterpret_cast<const unsigned char*>(value.data());
  std::string bytes;
  bytes.reserve(value.size());
  size_t i = 0;
  while (i < value.size()) {
    if (data[i] == '\\' && i + 1 < value.size() && data[i + 1] == '\\') {
      bytes += '\\';
      i += 2;
    } else if (ReadsAsByteEscape(data + i, value.size() - i)) {
      bytes += static_cast<char>(ZrHexDigit(static_cast<char>(data[i + 2])) << 4 |
                                 ZrHexDigit(static_cast<char>(data[i + 3])));
      i += 4;
    } else {
      bytes += static_cast<char>(data[i]);
      ++i;
    }
  }
  return bytes;
}

std::string ZrEscapeInvisible(const std::string& json) {
  const auto* data = reinterpret_cast<const unsigned char*>(json.data());
  std::string escaped;
  escaped.reserve(json.size());
  size_t i = 0;
  while (i < json.size()) {
    const size_t n = WellFormedLength(data, i, json.size());
    const uint32_t code = n == 0 ? 0 : CodePoint(data + i, n);
    // The JSON writer escapes the controls below U+0020 in strings (and
    // writes them raw only as the document's own whitespace); DEL and every
    // code point of more than one byte are left to this.
    if ((n > 1 || code == 0x7F) && ZrIsEscapedCodePoint(code)) {
      if (code <= 0xFFFF) {
        escaped += "\\u";
        AppendHex(escaped, code, 4);
      } else {
        const uint32_t offset = code - 0x10000;
        escaped += "\\u";
        AppendHex(escaped, 0xD800 + (offset >> 10), 4);
        escaped += "\\u";
        AppendHex(escaped, 0xDC00 + (offset & 0x3FF), 4);
      }
    } else {
      escaped.append(json, i, n == 0 ? 1 : n);
    }
    i += n == 0 ? 1 : n;
  }
  return escaped;
}

size_t ZrDisplayWidth(const std::string& text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  size_t width = 0;
  size_t i = 0;
  while (i < text.size()) {
    const size_t n = WellFormedLength(data, i, text.size());
    width += n == 0 ? 1 : CodePointWidth(CodePoint(data + i, n));
    i += n == 0 ? 1 : n;
  }
  return width;
}

size_t ZrTextLength(const unsigned char* member, size_t capacity) {
  const void* zero = std::memchr(member, 0, capacity);
  return zero == nullptr ? capacity
                         : static_cast<size_t>(static_cast<const unsigned char*>(zero) - member);
}
