// --help as the terminal shows it: every description, option and footer
// wrapped at the terminal's width (80 when standard output is no terminal),
// option descriptions in a column of their own.
#ifndef ZRCOMM_TOOLS_ZRCOMM_CLI_HELP_FORMAT_H
#define ZRCOMM_TOOLS_ZRCOMM_CLI_HELP_FORMAT_H

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>

namespace zrtool {

class WrappingFormatter : public CLI::Formatter {
 public:
  // Wraps at `width` columns.
  explicit WrappingFormatter(size_t width);

  std::string make_option(const CLI::Option* option, bool positional) const override;
  std::string make_subcommand(const CLI::App* command) const override;
  std::string make_description(const CLI::App* app) const override;
  std::string make_footer(const CLI::App* app) const override;

 private:
  // "  NAME" and the description beside it, or below it when NAME is too
  // wide for the column.
  std::string Entry(const std::string& name, const std::string& description) const;

  size_t width_;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CLI_HELP_FORMAT_H
