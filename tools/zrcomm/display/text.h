// Texts as the tool shows them: printable UTF-8 or not, quoted for a table,
// and their width on a terminal.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_TEXT_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_TEXT_H

#include <cstddef>
#include <string>

namespace zrtool {

// Valid UTF-8 without control characters: such a text is shown and written
// to JSON as a string, anything else as hex.
bool IsPrintableUtf8(const unsigned char* data, size_t length);

// Number of code points, which is the column width for the texts that
// IsPrintableUtf8 accepts (no wide-character tables are kept).
size_t DisplayWidth(const std::string& text);

// The bytes before the first zero byte, at most capacity of them: the text
// that a text member holds.
size_t TextLength(const unsigned char* member, size_t capacity);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_TEXT_H
