// --pcap FILE, for the commands that can save their traffic
// (capture/packet_log.h writes it).
#ifndef ZRCOMM_TOOLS_ZRCOMM_CLI_PCAP_OPTION_H
#define ZRCOMM_TOOLS_ZRCOMM_CLI_PCAP_OPTION_H

#include <CLI/CLI.hpp>
#include <string>

namespace zrtool {

void AddPcapOption(CLI::App& command, std::string& path);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_CLI_PCAP_OPTION_H
