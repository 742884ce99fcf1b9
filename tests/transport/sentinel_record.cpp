/*
 * Gives the record and channel 0 of each map a seed of their own: 0x5a, 0x5b and 0x5c.
 */
#include "sentinel_record.h"

#include "support/record_members.h"

namespace zrtest {

ZrCommRequest SentinelRecord() {
  constexpr unsigned char kSeed = 0x5a;
  ZrCommRequest record;
  FillRequest(record, kSeed);
  AddChannels(record.channels, {0}, kSeed + 1);
  AddChannels(record.channels2, {0}, kSeed + 2);
  return record;
}

}  // namespace zrtest
