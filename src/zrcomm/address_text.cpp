/*
 * Writes the four address bytes in memory order, which is network order, as dotted decimal digits
 * without any library formatting.
 */
#include "zrcomm/address_text.h"

#include <cstdint>
#include <cstring>

namespace zrcomm::detail {

size_t FormatAddress(const in_addr& address, char* text) {
  unsigned char octets[4];
  std::memcpy(octets, &address.s_addr, sizeof octets);
  char* out = text;
  for (int i = 0; i < 4; ++i) {
    const unsigned value = octets[i];
    if (i > 0) *out++ = '.';
    if (value >= 100) *out++ = static_cast<char>('0' + value / 100);
    // The remainder drops the hundreds: 205 gives '2', then 20 % 10 = 0, then '5', so the inner
    // zero is kept.
    if (value >= 10) *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
  }
  *out = '\0';
  return static_cast<size_t>(out - text);
}

}  // namespace zrcomm::detail
