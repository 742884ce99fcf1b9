/*
 * Checks option values while they are parsed: an empty result accepts the text, any other is the
 * message shown. Addresses and interfaces are judged by the library's own functions, whose reason
 * is passed on.
 */
#include "cli/validators.h"

#include <zrcomm/interfaces.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/seconds.h"

namespace zrtool {

const CLI::Validator kIPv4Address(
    [](std::string& text) -> std::string {
      in_addr address{};
      const ZrStatus parsed = ZrParseAddress(text, &address);
      return parsed ? std::string() : parsed.reason;
    },
    "IPV4", "IPv4 address");

const CLI::Validator kInterfaceName(
    [](std::string& text) -> std::string {
      std::vector<ZrLocalAddress> chosen;
      // Run for its status alone; the addresses it selects are dropped.
      const ZrStatus selected = ZrSelectInterfaces({text}, &chosen);
      return selected ? std::string() : selected.reason;
    },
    "NAME|IPV4", "interface");

const CLI::Validator kPositiveSeconds(
    [](std::string& text) -> std::string {
      double seconds = 0;
      std::istringstream in(text);
      in >> seconds;
      // The number must use up the whole text: "2.5" passes, while "5s" leaves a letter unread and
      // is refused.
      if (in.fail() || !in.eof()) return "not a number of seconds: " + text;
      if (!SecondsInRange(seconds)) {
        return "must be more than 0 and at most " + MostSecondsText() + " seconds, not " + text;
      }
      return std::string();
    },
    "SECONDS", "positive seconds");

}  // namespace zrtool
