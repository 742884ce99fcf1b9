#include "udppacket/checksum.h"

#include <cstring>

#include "common/log.h"
#include "zrcomm/udppacket.h"

namespace {
constexpr const char* kSource = "udppacket";
}

int32_t CalChkSum(const unsigned char* data, int32_t count, unsigned char* result) {
  if (data == nullptr || result == nullptr || count > kZrMaxDatagram) {
    ZR_LOG(kSource, "Invalid param.");
    return -1;
  }
  // XOR is the same whichever bytes are combined first: 64 bytes at a time
  // into four independent 16-byte lanes (one vector register each where the
  // machine has them), then 8 bytes at a time into one word, folded to one
  // byte at the end, then the bytes left over. Accumulating in locals keeps
  // the loop in registers: *result may alias data as far as the compiler
  // knows.
  using Lane = uint64_t __attribute__((vector_size(16)));
  Lane lanes[4] = {};
  int32_t i = 0;
  for (; i + 64 <= count; i += 64) {
    for (int l = 0; l < 4; ++l) {
      Lane lane;
      std::memcpy(&lane, data + i + 16 * l, sizeof lane);
      lanes[l] ^= lane;
    }
  }
  const Lane joined = lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3];
  uint64_t folded = joined[0] ^ joined[1];
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    folded ^= word;
  }
  folded ^= folded >> 32;
  folded ^= folded >> 16;
  folded ^= folded >> 8;
  unsigned char sum = static_cast<unsigned char>(folded);
  for (; i < count; ++i) sum ^= data[i];
  *result = sum;
  return 0;
}
