// Accepted datagrams through decode, compose, decode: the second decode
// must accept and yield what the first record composes into, with only
// the differences of the wire (CheckReparse says which).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "harness/round_trip.h"
#include "quiet_log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zrdecode::ReparseOutcome outcome = zrdecode::CheckReparse(data, size);
  if (!outcome.mismatch.empty()) {
    std::fprintf(stderr, "reparse fuzzer: %s\n", outcome.mismatch.c_str());
    std::abort();
  }
  return 0;
}
