// Hexadecimal text of bytes, both ways.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_HEX_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_HEX_H

#include <cstddef>
#include <string>
#include <vector>

namespace zrtool {

// Two lower-case digits per byte, no separators.
std::string ToHex(const unsigned char* data, size_t length);
inline std::string ToHex(const std::vector<unsigned char>& bytes) {
  return ToHex(bytes.data(), bytes.size());
}

// Two digits per byte with ':' between them, as identities are read:
// "02:5a:c6:12:01:05".
std::string ToColonHex(const unsigned char* data, size_t length);
inline std::string ToColonHex(const std::vector<unsigned char>& bytes) {
  return ToColonHex(bytes.data(), bytes.size());
}

// Reads hex digits of either case; white space, ':' and '-' between bytes
// are ignored so that pasted dumps and MAC-style texts work. Throws
// ToolError naming the first bad character, or an odd count of digits.
std::vector<unsigned char> FromHex(const std::string& text);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_HEX_H
