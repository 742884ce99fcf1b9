/*
 * Compares and fills records through the library's field catalogue, so a member that gains a row
 * there is covered without a change here. SameRecord checks the catalogued members, then
 * fieldMask, channelCount and dstAddr, then both channel maps, and stops at the first difference.
 * SameChannels walks two maps side by side and passes each pair of channels to SameMembers, the
 * byte comparison that records and channels share.
 */
#include "record_compare.h"

#include <zrcomm/catalogue.h>

#include <cstring>
#include <string>

namespace zrtest {

namespace {

// Compares raw bytes over the whole member size, so what follows a string's terminator counts as
// well: two buffers that both read "ab" differ if a later byte does. The caller's where goes in
// front of the member name, as in "channels[0].".
template <typename Record>
::testing::AssertionResult SameMembers(const ZrFieldInfo* rows, int count, const Record& actual,
                                       const Record& expected, const std::string& where) {
  for (int i = 0; i < count; ++i) {
    const unsigned char* a = rows[i].In(actual);
    const unsigned char* e = rows[i].In(expected);
    if (a == nullptr || e == nullptr) continue;  // no member, as the map switch
    if (std::memcmp(a, e, rows[i].memberSize) != 0) {
      return ::testing::AssertionFailure() << where << rows[i].member << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameChannels(const std::map<int32_t, ZrChConf>& actual,
                                        const std::map<int32_t, ZrChConf>& expected,
                                        const std::string& name) {
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << name << " holds " << actual.size() << " channels, expected " << expected.size();
  }
  int count = 0;
  const ZrFieldInfo* rows = ZrChannelFields(&count);
  // Equal sizes, checked above, keep e from running past its end. Maps iterate in key order, so
  // differing key sets show up as a mismatched pair: keys 0, 2 against 0, 3 fail at the second
  // step.
  for (auto a = actual.begin(), e = expected.begin(); a != actual.end(); ++a, ++e) {
    const std::string where = name + "[" + std::to_string(a->first) + "].";
    if (a->first != e->first) return ::testing::AssertionFailure() << where << " has another key";
    // doInfos is compared by its number of entries.
    if (a->second.doInfos.size() != e->second.doInfos.size()) {
      return ::testing::AssertionFailure() << where << "doInfos differs";
    }
    auto same = SameMembers(rows, count, a->second, e->second, where);
    if (!same) return same;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult SameRecord(const ZrCommRequest& actual, const ZrCommRequest& expected) {
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  auto same = SameMembers(rows, count, actual, expected, "");
  if (!same) return same;
  if (actual.fieldMask != expected.fieldMask) return ::testing::AssertionFailure() << "fieldMask";
  if (actual.channelCount != expected.channelCount) {
    return ::testing::AssertionFailure() << "channelCount differs";
  }
  if (std::memcmp(actual.dstAddr, expected.dstAddr, sizeof actual.dstAddr) != 0) {
    return ::testing::AssertionFailure() << "dstAddr differs";
  }
  same = SameChannels(actual.channels, expected.channels, "channels");
  if (!same) return same;
  return SameChannels(actual.channels2, expected.channels2, "channels2");
}

ZrCommRequest SentinelRecord() {
  ZrCommRequest record;
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  for (int i = 0; i < count; ++i) std::memset(rows[i].In(record), 0x5a, rows[i].memberSize);
  record.fieldMask = 0xdeadbeef;
  record.channelCount = 1;
  std::strcpy(record.dstAddr, "192.0.2.99");
  // Indexing creates channel 0 in each map. The two channels get different members set, so an
  // exchange of the maps would not compare equal.
  record.channels[0].field24[0] = 'x';
  record.channels2[0].field25 = 99;
  return record;
}

}  // namespace zrtest
