// Texts as the tool shows them: printable UTF-8 or not, quoted for a table,
// and their width on a terminal.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_TEXT_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace zrtool {

// Valid UTF-8 without control characters: such a text is shown and written
// to JSON as a string, anything else as hex.
bool IsPrintableUtf8(const unsigned char* data, size_t length);

// The format characters that change how a terminal or an editor lays out
// what follows without showing themselves: the bidirectional embeddings,
// overrides and isolates (U+202A to U+202E, U+2066 to U+2069), the
// zero-width characters and directional marks (U+200B to U+200F, and the
// Arabic letter mark U+061C) and the line and paragraph separators
// (U+2028, U+2029).
bool IsInvisibleControl(uint32_t code);

// The text with every such character written as \uXXXX (lowercase hex),
// the rest untouched. In a JSON document that escape is the character
// itself, so the document reads back the same; in a table it shows.
std::string EscapeInvisible(const std::string& text);

// Columns that the text takes on a terminal: each code point's wcwidth
// under a UTF-8 locale (2 for CJK, 0 for combining marks), 1 for each byte
// that is not well-formed UTF-8.
size_t DisplayWidth(const std::string& text);

// The bytes before the first zero byte, at most capacity of them: the text
// that a text member holds.
size_t TextLength(const unsigned char* member, size_t capacity);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_TEXT_H
