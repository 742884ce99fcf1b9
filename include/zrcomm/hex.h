// libzrcomm-discovery.
//
// Bytes as hexadecimal text, both ways, and the big-endian reading of a
// value's leading bytes.
#ifndef ZRCOMM_HEX_H
#define ZRCOMM_HEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zrcomm/export.h"
#include "zrcomm/status.h"

// Two lower-case digits per byte, no separators: "c6120109".
ZRCOMM_API std::string ZrHex(const unsigned char* data, size_t length);
inline std::string ZrHex(const std::vector<unsigned char>& bytes) {
  return ZrHex(bytes.data(), bytes.size());
}

// Two digits per byte with ':' between them, as identities are read:
// "02:5a:c6:12:01:05".
ZRCOMM_API std::string ZrColonHex(const unsigned char* data, size_t length);
inline std::string ZrColonHex(const std::vector<unsigned char>& bytes) {
  return ZrColonHex(bytes.data(), bytes.size());
}

// The same, appended to *out.
ZRCOMM_API void ZrAppendHex(std::string* out, const unsigned char* data, size_t length);
ZRCOMM_API void ZrAppendColonHex(std::string* out, const unsigned char* data, size_t length);

// The value of a hex digit of either case, or -1 for any other character.
constexpr int ZrHexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

// Reads hex digits of either case into *bytes; white space, ':' and '-'
// between bytes are passed over, so that pasted dumps and MAC-style texts
// work. kInvalidArgument names the first bad character (by its position,
// counted from 1) or an odd count of digits; *bytes is then unspecified.
ZRCOMM_API ZrStatus ZrReadHex(const std::string& text, std::vector<unsigned char>* bytes);

// The n bytes at data (0 to 4 of them) as the most significant bytes of a
// big-endian 32-bit value; bytes not carried count as zero. A value field
// of 4 bytes reads as itself, a shortened one as the decoder takes it.
ZRCOMM_API int32_t ZrBigEndianValue(const unsigned char* data, int n);

#endif  // ZRCOMM_HEX_H
