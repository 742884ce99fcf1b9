/*
 * Cuts and wraps text by the columns it takes on a terminal rather than by its bytes. FitToWidth
 * steps through a text in units from UnitLength, so that a cut never splits an escape or a UTF-8
 * character, while WrapWords breaks only at white space. Both measure with ZrDisplayWidth;
 * OutputColumns supplies a width for a descriptor.
 */
#include "display/fit.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <sstream>

#include <zrcomm/shown_text.h>

namespace zrtool {

namespace {

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool HexDigitsAt(const std::string& text, size_t at, size_t count) {
  if (at + count > text.size()) return false;
  for (size_t k = 0; k < count; ++k) {
    if (std::isxdigit(static_cast<unsigned char>(text[at + k])) == 0) return false;
  }
  return true;
}

// Bytes of the unit that starts at text[i]: an escape as a whole, else one
// character with its continuation bytes.
size_t UnitLength(const std::string& text, size_t i) {
  // A backslash that starts none of the known escapes falls through and counts as a plain one-byte
  // character.
  if (text[i] == '\\' && i + 1 < text.size()) {
    const char kind = text[i + 1];
    if (kind == 'u' && HexDigitsAt(text, i + 2, 4)) return 6;
    // \u{XXXXX}: a code point beyond U+FFFF.
    for (size_t digits = 5; digits <= 6; ++digits) {
      if (kind == 'u' && i + 3 + digits < text.size() && text[i + 2] == '{' &&
          HexDigitsAt(text, i + 3, digits) && text[i + 3 + digits] == '}') {
        return 4 + digits;
      }
    }
    if (kind == 'x' && HexDigitsAt(text, i + 2, 2)) return 4;
    if (kind == '\\') return 2;
  }
  size_t n = 1;
  while (i + n < text.size() && n < 4 && IsContinuationByte(text[i + n])) ++n;
  return n;
}

}  // namespace

size_t OutputColumns(int descriptor) {
  winsize size{};
  if (isatty(descriptor) == 0 || ioctl(descriptor, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return kDefaultColumns;
  }
  return size.ws_col;
}

std::string FitToWidth(const std::string& text, size_t width) {
  if (ZrDisplayWidth(text) <= width) return text;
  if (width == 0) return "";
  std::string cut;
  size_t used = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = UnitLength(text, i);
    const std::string unit = text.substr(i, n);
    const size_t unitWidth = ZrDisplayWidth(unit);
    // One column stays free for the ellipsis: at width 5, "abcdefg" becomes "abcd" and the
    // ellipsis. The return for width 0 above keeps width - 1 from wrapping around.
    if (used + unitWidth > width - 1) break;
    cut += unit;
    used += unitWidth;
    i += n;
  }
  return cut + kEllipsis;
}

std::string WrapWords(const std::string& text, size_t width, size_t indent) {
  std::string wrapped;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!wrapped.empty()) wrapped += "\n";
    size_t used = 0;
    bool first = true;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      const size_t wordWidth = ZrDisplayWidth(word);
      // The 1 is the space before the word. At width 10 and indent 2, "alpha beta gamma" fits
      // "alpha beta" exactly (5 + 1 + 4), and "gamma" starts the next line at column 2.
      if (!first && used + 1 + wordWidth > width) {
        wrapped += "\n" + std::string(indent, ' ');
        used = indent;
      } else if (!first) {
        wrapped += " ";
        ++used;
      }
      wrapped += word;
      used += wordWidth;
      first = false;
    }
  }
  return wrapped;
}

}  // namespace zrtool
