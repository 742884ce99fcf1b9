// Datagrams composed from random requests of every type that composes: the
// seeds of the fuzz targets, and inputs that the replay test checks too.
#ifndef ZRCOMM_TESTS_DECODE_HARNESS_SEED_CORPUS_H
#define ZRCOMM_TESTS_DECODE_HARNESS_SEED_CORPUS_H

#include <string>
#include <vector>

namespace zrdecode {

struct Seed {
  std::string name;  // e.g. "type12-3" or "type12-3-nochecksum"
  std::vector<unsigned char> bytes;
};

// For every request type that composes, `perType` datagrams from a fixed
// seed, each also without its checksum field, so that both acceptance
// rules are reached.
std::vector<Seed> SeedDatagrams(int perType);

}  // namespace zrdecode

#endif  // ZRCOMM_TESTS_DECODE_HARNESS_SEED_CORPUS_H
