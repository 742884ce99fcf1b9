/*
 * Replaces CLI11's layout of help with one that wraps to a given width. Options and subcommands
 * both pass through Entry, which pads the name to a fixed column and indents the wrapped
 * description; the app's description and footer are wrapped at full width.
 */
#include "cli/help_format.h"

#include <zrcomm/shown_text.h>

#include <algorithm>

#include "display/fit.h"

namespace zrtool {

namespace {

constexpr size_t kNameColumn = 30;
// Narrower than this, the description column would hold a word a line.
constexpr size_t kNarrowestHelp = 50;

// Indents each line but the first, which the caller has already placed. Empty lines get no spaces,
// so "a", an empty line and "b" gain none at the line ends.
std::string Indented(const std::string& text, size_t indent) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (start > 0) out += "\n" + std::string(end > start ? indent : 0, ' ');
    out += text.substr(start, end - start);
    start = end + 1;
  }
  return out;
}

}  // namespace

// A width of 20 is raised to 50, which leaves 20 columns for descriptions beside the 30 of the
// names.
WrappingFormatter::WrappingFormatter(size_t width) : width_(std::max(width, kNarrowestHelp)) {
  column_width(kNameColumn);
}

std::string WrappingFormatter::Entry(const std::string& name,
                                     const std::string& description) const {
  std::string entry = "  " + name;
  if (description.empty()) return entry + "\n";
  const std::string wrapped = WrapWords(description, width_ - kNameColumn);
  // The two leading spaces count: a name 27 columns wide still has one space before its
  // description, one of 28 puts it on the next line.
  if (ZrDisplayWidth(entry) >= kNameColumn) {
    entry += "\n" + std::string(kNameColumn, ' ');
  } else {
    entry += std::string(kNameColumn - ZrDisplayWidth(entry), ' ');
  }
  return entry + Indented(wrapped, kNameColumn) + "\n";
}

std::string WrappingFormatter::make_option(const CLI::Option* option, bool positional) const {
  return Entry(make_option_name(option, positional) + make_option_opts(option),
               make_option_desc(option));
}

std::string WrappingFormatter::make_subcommand(const CLI::App* command) const {
  return Entry(command->get_display_name(true), command->get_description());
}

std::string WrappingFormatter::make_description(const CLI::App* app) const {
  const std::string description = CLI::Formatter::make_description(app);
  return description.empty() ? description : WrapWords(description, width_) + "\n";
}

std::string WrappingFormatter::make_footer(const CLI::App* app) const {
  const std::string footer = app->get_footer();
  return footer.empty() ? footer : WrapWords(footer, width_) + "\n";
}

}  // namespace zrtool
