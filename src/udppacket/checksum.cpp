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
  *result = 0;
  for (int32_t i = 0; i < count; ++i) *result ^= data[i];
  return 0;
}
