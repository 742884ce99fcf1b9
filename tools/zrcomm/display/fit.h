// Fitting what the tool prints into a terminal's columns: the width to fit
// (the terminal's, or 80 when the output is no terminal) and texts cut to
// a width with an ellipsis.
#ifndef ZRCOMM_TOOLS_ZRCOMM_DISPLAY_FIT_H
#define ZRCOMM_TOOLS_ZRCOMM_DISPLAY_FIT_H

#include <cstddef>
#include <string>

namespace zrtool {

// The columns of the terminal on the descriptor, or kDefaultColumns when it
// is no terminal (a pipe, a file) or does not say.
constexpr size_t kDefaultColumns = 80;
size_t OutputColumns(int descriptor);

// The ellipsis that ends a cut text: one column wide.
constexpr const char* kEllipsis = "\u2026";

// The text as it is when it takes at most `width` columns (ZrDisplayWidth),
// else its longest start that leaves one column for the ellipsis, and the
// ellipsis. The cut falls between characters, never inside a UTF-8
// sequence, and never inside an escape that the display wrote for a
// character it does not show (\uXXXX, \u{XXXXX}, \xXX, \\).
std::string FitToWidth(const std::string& text, size_t width);

// The text with each of its lines wrapped at spaces so that no line takes
// more than `width` columns (a word wider than that keeps a line of its
// own); every line but a paragraph's first starts with `indent` spaces.
// Empty lines stay, as paragraph breaks.
std::string WrapWords(const std::string& text, size_t width, size_t indent = 0);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_DISPLAY_FIT_H
