// Runs tshark with the generated dissector on a capture file.
#ifndef ZRCOMM_TESTS_WIRESHARK_TSHARK_RUN_H
#define ZRCOMM_TESTS_WIRESHARK_TSHARK_RUN_H

#include <string>
#include <vector>

namespace zrws {

struct TsharkOutput {
  int status = -1;  // exit status, -1 when tshark did not run to its end
  std::string out;
  std::string err;  // without tshark's warning about running as root
};

// True when the tshark found at configure time can be run.
bool TsharkAvailable();

// Runs `tshark -n -r capture -X lua_script:<dissector> args...` with a home
// and configuration directory of its own under workDir, so that no personal
// plugin or preference takes part.
TsharkOutput RunTshark(const std::string& workDir, const std::string& capture,
                       const std::vector<std::string>& args);

}  // namespace zrws

#endif  // ZRCOMM_TESTS_WIRESHARK_TSHARK_RUN_H
