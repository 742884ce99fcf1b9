// The site service's inventory over many rounds, fed directly (no
// network): DEVICES devices answer every round, CHANGING of them with a
// new name; prints the time and rows written per round and the size of the
// database file after ROUNDS rounds, as one JSON object.
//   zrcomm_serve_rounds DIRECTORY [DEVICES] [ROUNDS] [CHANGING]
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "serve/inventory.h"

namespace {

// A path that cannot be examined counts as 0 bytes, so an absent file still gives a number to
// print.
int64_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY [DEVICES] [ROUNDS] [CHANGING]\n", argv[0]);
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/inventory.db";
  const int devices = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 1000;
  const int changing = argc > 4 ? std::atoi(argv[4]) : 0;

  // One list serves every round: it is built once and then edited in place, so unchanged devices
  // are passed again exactly as before.
  std::vector<zrtool::SeenDevice> seen(static_cast<size_t>(devices));
  for (int i = 0; i < devices; ++i) {
    char identity[32];
    // The low 24 bits of i make the identity unique: device 300 gets 02:5a:c6:00:01:2c and the
    // address 198.19.1.44. The address octets stay in range up to 65536 devices.
    std::snprintf(identity, sizeof identity, "02:5a:c6:%02x:%02x:%02x", (i >> 16) & 255,
                  (i >> 8) & 255, i & 255);
    const std::string address = "198.19." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    zrtool::SeenDevice& device = seen[static_cast<size_t>(i)];
    device.identity = identity;
    device.name = "sim-" + std::to_string(i);
    device.members = zrtool::Json{{"type", 6},
                                  {"field14", identity},
                                  {"field07", address},
                                  {"field08", "255.255.0.0"},
                                  {"field11", device.name},
                                  {"field13", "Simulated device"}};
    device.reaches.push_back(zrtool::SeenReach{address, 19999, "zhost"});
  }

  zrtool::Inventory inventory(path);
  // The time given to the inventory is simulated: it starts at the present and steps by 10000 per
  // round, with no waiting.
  int64_t now = zrtool::NowMs();
  double steadySeconds = 0;
  int64_t steadyRows = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int c = 0; c < changing; ++c) {
      // The renamed devices form a window that moves on each round and wraps at the end of the
      // list: with 100 changing of 10000, round 2 renames devices 200 to 299.
      zrtool::SeenDevice& device = seen[static_cast<size_t>((round * changing + c) % devices)];
      // The round number in the name makes it differ from the one the device had before. The name
      // is held twice, so both copies change together.
      device.name = "sim-" + std::to_string(round) + "-" + std::to_string(c);
      device.members["field11"] = device.name;
    }
    // The clock starts after the renaming, so only RecordRound is timed.
    const auto started = std::chrono::steady_clock::now();
    const zrtool::RoundReport report = inventory.RecordRound(seen, now, 3);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (round > 0) {  // the first round inserts every device
      steadySeconds += took.count();
      steadyRows += report.rowsWritten;
    }
    now += 10000;
  }
  // The first round is left out of the sums, so 1000 rounds are averaged over 999. A single round
  // divides by 1 and prints averages of zero.
  const int steady = rounds > 1 ? rounds - 1 : 1;
  // The file sizes are read while inventory is still in scope, before its destructor runs.
  std::printf(
      "{\"devices\": %d, \"rounds\": %d, \"changing_per_round\": %d, \"ms_per_round\": %.2f, "
      "\"rows_per_round\": %.1f, \"database_bytes\": %lld, \"wal_bytes\": %lld}\n",
      devices, rounds, changing, steadySeconds * 1000.0 / steady,
      static_cast<double>(steadyRows) / steady, static_cast<long long>(FileSize(path)),
      static_cast<long long>(FileSize(path + "-wal")));
  return 0;
}
