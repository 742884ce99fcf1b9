#include "display/text.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace zrtool {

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

}  // namespace

bool IsInvisibleControl(uint32_t code) {
  return code == 0x061C || (code >= 0x200B && code <= 0x200F) || code == 0x2028 || code == 0x2029 ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

std::string EscapeInvisible(const std::string& text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::string escaped;
  escaped.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t n = WellFormedLength(data, i, text.size());
    if (n > 1 && IsInvisibleControl(CodePoint(data + i, n))) {
      static const char kDigits[] = "0123456789abcdef";
      const uint32_t code = CodePoint(data + i, n);
      escaped += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) escaped += kDigits[(code >> shift) & 0xF];
    } else {
      escaped.append(text, i, n == 0 ? 1 : n);
    }
    i += n == 0 ? 1 : n;
  }
  return escaped;
}

bool IsPrintableUtf8(const unsigned char* data, size_t length) {
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = data[i];
    const size_t n = SequenceLength(lead);
    if (n == 0 || i + n > length) return false;
    if (n == 1) {
      if (lead < 0x20 || lead == 0x7F) return false;
    } else {
      uint32_t code = lead & (0x7F >> n);
      for (size_t k = 1; k < n; ++k) {
        if ((data[i + k] & 0xC0) != 0x80) return false;
        code = code << 6 | (data[i + k] & 0x3F);
      }
      // Overlong forms, surrogates, values past U+10FFFF and C1 controls.
      static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
      if (code < kMinimum[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
          (code >= 0x80 && code < 0xA0)) {
        return false;
      }
    }
    i += n;
  }
  return true;
}

size_t DisplayWidth(const std::string& text) {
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

size_t TextLength(const unsigned char* member, size_t capacity) {
  const void* zero = std::memchr(member, 0, capacity);
  return zero == nullptr ? capacity
                         : static_cast<size_t>(static_cast<const unsigned char*>(zero) - member);
}

}  // namespace zrtool
