// Requests with every member randomised, for round trips and fuzz seeds.
#ifndef ZRCOMM_TESTS_DECODE_HARNESS_RECORD_GENERATOR_H
#define ZRCOMM_TESTS_DECODE_HARNESS_RECORD_GENERATOR_H

#include <cstdint>
#include <random>

#include "zrcomm/records.h"

namespace zrdecode {

// A request of the given type whose every member, the spare ones included,
// holds random bytes, and whose content still composes into one datagram:
// each text is empty, short or as long as a field can carry, with random
// bytes after its terminator; both maps hold up to five channels under
// keys from -2 to 6; channelCount lies above, at or below the keys present;
// each preset text is made of whole pairs that fit the four preset fields.
ZrCommRequest RandomRequest(std::mt19937& rng, int32_t type);

}  // namespace zrdecode

#endif  // ZRCOMM_TESTS_DECODE_HARNESS_RECORD_GENERATOR_H
