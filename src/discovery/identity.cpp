// Identity text: written in one form and read in that form only.
#include "zrcomm/identity.h"

#include "zrcomm/hex.h"

namespace {

ZrStatus Wrong(const std::string& text, const std::string& what) {
  return ZrStatus::Error(ZrErrc::kInvalidArgument,
                         "the identity '" + text + "' " + what +
                             " (an identity is six bytes of two hex digits each, separated by "
                             "colons: 02:5a:c6:12:01:05)");
}

}  // namespace

std::string ZrIdentityText(const unsigned char* bytes, size_t size) {
  return ZrColonHex(bytes, size);
}

std::string ZrIdentityText(const std::vector<unsigned char>& identity) {
  return ZrIdentityText(identity.data(), identity.size());
}

// Takes one colon-separated group per turn of the loop. `out` is written only when the whole text
// is good, and may be null for a caller that only wants the check.
ZrStatus ZrParseIdentity(const std::string& text, std::vector<unsigned char>* out) {
  std::vector<unsigned char> bytes;
  size_t at = 0;
  // The second condition sends an empty text through the loop once, so it is refused for having 0
  // digits in byte 1.
  while (at < text.size() || bytes.empty()) {
    const size_t group = bytes.size() + 1;
    if (group > kZrIdentitySize) return Wrong(text, "has more than six bytes");
    size_t digits = 0;
    int value = 0;
    for (; at < text.size() && text[at] != ':'; ++at, ++digits) {
      const int digit = ZrHexDigit(text[at]);
      if (digit < 0) {
        return Wrong(text, "has '" + text.substr(at, 1) + "' in byte " + std::to_string(group) +
                               ", which is no hex digit");
      }
      // Keeps value within 0 to 255 however long the group is: "1ff" stops at 0x1f while digits
      // goes on to 3.
      if (digits < 2) value = value * 16 + digit;  // more digits are an error below
    }
    if (digits != 2) {
      return Wrong(text, "has " + std::to_string(digits) + (digits == 1 ? " digit" : " digits") +
                             " in byte " + std::to_string(group) + ", not two");
    }
    bytes.push_back(static_cast<unsigned char>(value));
    if (at < text.size()) {
      ++at;  // the colon
      // Without this, six good bytes and a trailing colon would leave the loop and be accepted.
      if (at == text.size()) return Wrong(text, "ends with a colon");
    }
  }
  // Only too few bytes can get here; a seventh group is refused inside the loop.
  if (bytes.size() != kZrIdentitySize) {
    return Wrong(text, "has " + std::to_string(bytes.size()) + " bytes, not six");
  }
  if (out != nullptr) *out = std::move(bytes);
  return ZrStatus::Ok();
}
