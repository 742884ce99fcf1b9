// Validators that turn bad input into a usage error while the command line
// is read, before anything is sent.
#ifndef ZRCOMM_TOOLS_ZRCOMM_CLI_VALIDATORS_H
#define ZRCOMM_TOOLS_ZRCOMM_CLI_VALIDATORS_H

#include <zrcomm/limits.h>

#include <CLI/CLI.hpp>

namespace zrtool {

// Dotted-quad IPv4 text, as the discovery layer parses it.
extern const CLI::Validator kIPv4Address;

// An interface name or one of the host's addresses, on an interface that
// is up: checked against the host's interfaces while the command line is
// read, so that a wrong name is a usage error and nothing is sent.
extern const CLI::Validator kInterfaceName;

// Seconds greater than zero, at most an hour (base/seconds.h).
extern const CLI::Validator kPositiveSeconds;

// A number within one of the discovery layer's ranges (zrcomm/limits.h),
// so that the command line refuses what the layer would refuse.
template <class T>
CLI::Range InRange(const ZrRange<T>& range) {
  return CLI::Range(range.least, range.most);
}

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CLI_VALIDATORS_H
