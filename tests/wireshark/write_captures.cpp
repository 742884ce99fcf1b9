// Writes the sample captures into a directory, for a look in Wireshark and
// for the examples in the README:
//   zrcomm_sample_captures DIR
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "sample_datagrams.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<zrws::Sample> malformed = zrws::MalformedSamples();
  malformed.push_back(zrws::EveryFieldSample());
  const std::vector<std::pair<std::string, std::vector<zrws::Sample>>> captures = {
      {"discovery.pcap", zrws::DiscoverySamples()},
      {"request-types.pcap", zrws::RequestTypeSamples()},
      {"channels.pcap", zrws::ChannelSamples()},
      {"malformed.pcap", malformed},
      {"mutated.pcap", zrws::MutatedSamples()},
  };
  for (const auto& [name, samples] : captures) {
    std::string error;
    if (!zrws::WriteCapture(dir + "/" + name, samples, &error)) {
      std::cerr << argv[0] << ": " << dir << "/" << name << ": " << error << "\n";
      return 1;
    }
  }
  return 0;
}
