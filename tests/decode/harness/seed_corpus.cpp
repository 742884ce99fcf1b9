/*
 * Composes random requests for types -1 to 19 and keeps each success twice, whole and shortened.
 * One engine runs through all types, so changing perType changes the draws of later types.
 */
#include "harness/seed_corpus.h"

#include <memory>
#include <random>

#include "harness/record_generator.h"
#include "zrcomm/udppacket.h"

namespace zrdecode {
namespace {

constexpr unsigned kSeed = 20240603;
constexpr int32_t kLowestType = -1;
constexpr int32_t kHighestType = 19;
constexpr int kChecksumFieldSize = 3;

}  // namespace

std::vector<Seed> SeedDatagrams(int perType) {
  std::mt19937 rng(kSeed);
  auto packet = std::make_unique<UDPPacket>();
  std::vector<Seed> seeds;
  // Types without a datagram layout are tried too and simply yield nothing.
  for (int32_t type = kLowestType; type <= kHighestType; ++type) {
    for (int i = 0; i < perType; ++i) {
      if (packet->UDPPacketCompose(RandomRequest(rng, type)) != kOk) continue;
      const std::string name = "type" + std::to_string(type) + "-" + std::to_string(i);
      std::vector<unsigned char> bytes(packet->Data(), packet->Data() + packet->Length());
      seeds.push_back({name, bytes});
      // Relies on the checksum field standing last: id, length and one data byte. The full copy is
      // already stored.
      bytes.resize(bytes.size() - kChecksumFieldSize);
      seeds.push_back({name + "-nochecksum", bytes});
    }
  }
  return seeds;
}

}  // namespace zrdecode
