#include "display/text.h"

#include <cstdint>
#include <cstring>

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

}  // namespace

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
  size_t width = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++width;
  }
  return width;
}

size_t TextLength(const unsigned char* member, size_t capacity) {
  const void* zero = std::memchr(member, 0, capacity);
  return zero == nullptr ? capacity
                         : static_cast<size_t>(static_cast<const unsigned char*>(zero) - member);
}

}  // namespace zrtool
