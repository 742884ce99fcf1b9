// Writes the seed corpora of the tool's fuzz targets: for tool_json, the
// JSON that decode --json writes of the decoder's seed datagrams, and
// requests with the texts that trip a display (controls, bidirectional
// overrides, wide characters, empty texts, preset tails); for simulator,
// requests that the simulated devices answer or apply, and the decoder's
// seeds, each behind every destination byte.
#include <zrcomm/datagram.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "harness/seed_corpus.h"
#include "tool_support.h"

namespace {

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string Bytes(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

const char* const kJsonSeeds[] = {
    R"({"type": 6, "field11": "evil\u202egnp.exe", "field13": "名前字"})",
    R"({"type": 6, "field05": "", "field11": {"hex": ""}, "field35": ""})",
    R"({"type": 6, "field13": {"hex": "1b5b324a07"}, "field31": "a\u0085b"})",
    R"({"type": 12, "channels": [{"key": 0, "presets": "x"}]})",
    R"({"type": 12, "channels": [{"key": 0, "presets": "a,b,c"}], "channelCount": 1})",
    R"({"type": 12, "channels2": [{"key": 1, "presets": "a,b,", "field24": "\u2066x\u2069"}]})",
    R"({"type": 1, "field04": "025ac6120101", "field07": "198.18.1.9", "field11": "\u200b"})",
    R"({"type": 14, "field38": 4294967295, "field15": -1})",
    R"({"type": 3, "channels": [{"key": 2147483647, "field23": 1}, {"key": -1}]})",
};

// The identity of simulated device n at 198.18.1.n, as simulate makes it.
std::vector<unsigned char> Identity(int n) {
  return {0x02, 0x5A, 198, 18, 1, static_cast<unsigned char>(n)};
}

std::vector<std::vector<unsigned char>> SimulatorRequests() {
  std::vector<std::vector<unsigned char>> requests;
  ZrCommRequest information;
  information.type = 6;
  std::vector<unsigned char> datagram;
  if (zrfuzz::Compose(information, &datagram)) requests.push_back(datagram);
  for (int32_t type : {1, 14}) {
    for (int n = 1; n <= 5; ++n) {
      ZrCommRequest setting;
      setting.type = type;
      const std::vector<unsigned char> identity = Identity(n);
      std::memcpy(setting.field04, identity.data(), identity.size());
      std::snprintf(setting.field11, sizeof setting.field11, "renamed-%d", n);
      if (zrfuzz::Compose(setting, &datagram)) requests.push_back(datagram);
    }
  }
  return requests;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TOOL_JSON_DIR SIMULATOR_DIR\n", argv[0]);
    return 2;
  }
  const std::string json = argv[1];
  const std::string simulator = argv[2];
  int written = 0;
  bool ok = true;
  for (size_t i = 0; i < sizeof kJsonSeeds / sizeof kJsonSeeds[0]; ++i) {
    ok = ok && Write(json + "/text-" + std::to_string(i) + ".json", kJsonSeeds[i]);
    ++written;
  }
  const std::vector<zrdecode::Seed> seeds = zrdecode::SeedDatagrams(2);
  for (const zrdecode::Seed& seed : seeds) {
    ZrCommRequest record;
    if (!zrfuzz::Decode(seed.bytes, &record)) continue;
    ok = ok && Write(json + "/" + seed.name + ".json", zrfuzz::JsonOf(record));
    ++written;
  }
  std::vector<std::vector<unsigned char>> requests = SimulatorRequests();
  for (const zrdecode::Seed& seed : seeds) requests.push_back(seed.bytes);
  for (size_t r = 0; r < requests.size(); ++r) {
    for (char destination = 0; destination < 7; ++destination) {
      ok = ok && Write(simulator + "/request-" + std::to_string(r) + "-to-" +
                           std::to_string(int{destination}),
                       std::string(1, destination) + Bytes(requests[r]));
      ++written;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "cannot write the seeds in %s and %s\n", argv[1], argv[2]);
    return 1;
  }
  std::printf("%d seeds written to %s and %s\n", written, argv[1], argv[2]);
  return 0;
}
