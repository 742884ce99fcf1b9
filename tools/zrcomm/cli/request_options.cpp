/*
 * Both options only collect text in the caller's input. They fill separate fields, so --set may
 * stand before --json on the command line, and nothing is parsed as a request yet.
 */
#include "cli/request_options.h"

namespace zrtool {

void AddRequestOptions(CLI::App& command, RequestInput& input) {
  command
      .add_option("-j,--json", input.jsonPath,
                  "JSON object of record members describing the request; - reads standard "
                  "input")
      ->type_name("FILE");
  command
      .add_option("-s,--set", input.assignments,
                  "MEMBER=VALUE, applied after --json; repeatable. Channel members as "
                  "channels.KEY.MEMBER or channels2.KEY.MEMBER; a text in hex as hex:DIGITS")
      ->type_name("MEMBER=VALUE");
}

}  // namespace zrtool
