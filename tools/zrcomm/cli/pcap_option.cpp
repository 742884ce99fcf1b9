/*
 * Stores the given path in the caller's string while parsing; no file is opened or checked here.
 */
#include "cli/pcap_option.h"

namespace zrtool {

void AddPcapOption(CLI::App& command, std::string& path) {
  command
      .add_option("--pcap", path,
                  "Also save every datagram sent and received, with its addresses and ports, "
                  "to this capture file (pcap, for Wireshark)")
      ->type_name("FILE");
}

}  // namespace zrtool
