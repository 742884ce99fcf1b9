// Arbitrary bytes into the parser. Besides the sanitizers' own checks, an
// accepted datagram must be handed out as a decoded record is: channel keys
// numbered from 0, channelCount 0, dstAddr empty, bit 31 of fieldMask clear;
// a refused one must not be handed out at all.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "quiet_log.h"
#include "zrcomm/udppacket.h"

namespace {

bool NumberedFrom0(const std::map<int32_t, ZrChConf>& channels) {
  int32_t expected = 0;
  for (const auto& entry : channels) {
    if (entry.first != expected++) return false;
  }
  return true;
}

void Fail(const char* what) {
  std::fprintf(stderr, "parse fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One parser for every input, as the receiving socket keeps one.
  static UDPUnpacket* const parser = new UDPUnpacket;
  const int length =
      size > static_cast<size_t>(kZrMaxDatagram) ? kZrMaxDatagram + 1 : static_cast<int>(size);
  const int32_t rc = parser->UDPUnpacketParse(data, length);
  if (rc == kErrParam) return 0;  // the earlier result stays available
  ZrCommRequest record;
  const int32_t got = parser->UDPUnpacketGet(record);
  if (rc != kOk) {
    if (got != kErrNotParsed) Fail("a refused datagram was handed out");
    return 0;
  }
  if (got != kOk) Fail("an accepted datagram was not handed out");
  if (record.channelCount != 0) Fail("channelCount set");
  if (record.dstAddr[0] != 0) Fail("dstAddr set");
  if ((record.fieldMask & 0x80000000u) != 0) Fail("bit 31 of fieldMask set");
  if (!NumberedFrom0(record.channels) || !NumberedFrom0(record.channels2)) {
    Fail("channel keys not numbered from 0");
  }
  return 0;
}
