#include "udppacket/checksum.h"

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
  // Accumulating in a local lets the loop run in registers: *result may
  // alias data as far as the compiler knows, which made every byte a store.
  unsigned char sum = 0;
  for (int32_t i = 0; i < count; ++i) sum ^= data[i];
  *result = sum;
  return 0;
}
