// Replays every input that ever made a fuzz target fail, and the seed
// corpus, through the parser and the decode-compose-decode check, with the
// ordinary compiler and no fuzzing engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "harness/round_trip.h"
#include "harness/seed_corpus.h"
#include "zrcomm/udppacket.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSeedsPerType = 4;

// Notes and placeholders sit beside the inputs; they are not inputs.
bool IsInput(const fs::path& path) {
  const std::string name = path.filename().string();
  return fs::is_regular_file(path) && name[0] != '.' && path.extension() != ".md";
}

std::vector<unsigned char> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Replay(const std::string& name, const std::vector<unsigned char>& bytes) {
  SCOPED_TRACE(name);
  auto parser = std::make_unique<UDPUnpacket>();
  parser->UDPUnpacketParse(bytes.data(), static_cast<int>(bytes.size()));
  const zrdecode::ReparseOutcome outcome = zrdecode::CheckReparse(bytes.data(), bytes.size());
  EXPECT_EQ(outcome.mismatch, "");
}

TEST(FuzzRegressions, EveryRecordedInputPasses) {
  ASSERT_TRUE(fs::is_directory(ZRCOMM_FUZZ_REGRESSIONS_DIR));
  for (const auto& entry : fs::directory_iterator(ZRCOMM_FUZZ_REGRESSIONS_DIR)) {
    if (IsInput(entry.path())) Replay(entry.path().filename().string(), ReadFile(entry.path()));
  }
}

TEST(FuzzSeeds, EverySeedSurvivesTheCycle) {
  const std::vector<zrdecode::Seed> seeds = zrdecode::SeedDatagrams(kSeedsPerType);
  ASSERT_FALSE(seeds.empty());
  for (const zrdecode::Seed& seed : seeds) {
    Replay(seed.name, seed.bytes);
    // A composed datagram with its checksum field is always accepted, and
    // always fits again.
    if (seed.name.find("nochecksum") == std::string::npos) {
      const zrdecode::ReparseOutcome outcome =
          zrdecode::CheckReparse(seed.bytes.data(), seed.bytes.size());
      EXPECT_TRUE(outcome.accepted) << seed.name;
      EXPECT_TRUE(outcome.recomposed) << seed.name;
    }
  }
}

}  // namespace
