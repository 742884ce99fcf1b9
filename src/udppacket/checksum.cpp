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
  // XOR is the same whichever bytes are combined first: 32 bytes at a time
  // into four independent words, folded to one byte at the end, then the
  // bytes left over. Accumulating in locals keeps the loop in registers:
  // *result may alias data as far as the compiler knows.
  uint64_t words[4] = {0, 0, 0, 0};
  int32_t i = 0;
  for (; i + 32 <= count; i += 32) {
    for (int w = 0; w < 4; ++w) {
      uint64_t word;
      std::memcpy(&word, data + i + 8 * w, sizeof word);
      words[w] ^= word;
    }
  }
  uint64_t folded = words[0] ^ words[1] ^ words[2] ^ words[3];
  folded ^= folded >> 32;
  folded ^= folded >> 16;
  folded ^= folded >> 8;
  unsigned char sum = static_cast<unsigned char>(folded);
  for (; i < count; ++i) sum ^= data[i];
  *result = sum;
  return 0;
}
