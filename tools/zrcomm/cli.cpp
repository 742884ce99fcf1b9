/*
 * Joins a command's notes and the exit statuses into its help footer, each wrapped on its own, and
 * checks two kinds of option value during parsing. A check returns an empty string to accept the
 * value, or the message of refusal, as CLI11 expects of a validator.
 */
#include "cli.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <sstream>

namespace zrtool {

namespace {

constexpr const char* kExitStatuses =
    "Exit status: 0 on success, 1 when the command fails at run time, 2 for a wrong command "
    "line.";
constexpr size_t kFooterWidth = 78;

// CLI11 prints a footer as it is; long notes are wrapped at word breaks.
std::string Wrapped(const std::string& text) {
  std::string wrapped;
  size_t lineLength = 0;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    // The 1 is the joining space: after 70 columns a word of 7 letters ends at 78 and stays, one
    // of 8 starts a new line. A word longer than the width is kept whole.
    if (lineLength > 0 && lineLength + 1 + word.size() > kFooterWidth) {
      wrapped += "\n";
      lineLength = 0;
    } else if (lineLength > 0) {
      wrapped += " ";
      ++lineLength;
    }
    wrapped += word;
    lineLength += word.size();
  }
  return wrapped;
}

}  // namespace

void SetFooter(CLI::App& command, const std::string& notes) {
  command.footer(Wrapped(notes) + "\n\n" + Wrapped(kExitStatuses));
}

const CLI::Validator kIPv4Address(
    [](std::string& text) -> std::string {
      in_addr address{};
      return inet_pton(AF_INET, text.c_str(), &address) == 1
                 ? std::string()
                 : "not an IPv4 address in dotted decimal: " + text;
    },
    "IPV4", "IPv4 address");

const CLI::Validator kInterfaceName(
    [](std::string& text) -> std::string {
      return !text.empty() && text.size() < IF_NAMESIZE
                 ? std::string()
                 : "not an interface name or IPv4 address: " + text;
    },
    "NAME|IPV4", "interface");

}  // namespace zrtool
