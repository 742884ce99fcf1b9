// Every member of the records, for tests that fill or compare whole records:
// the members that the field catalogue names, read through its rows, and the
// few members that no field carries. One place knows the latter.
#ifndef ZRCOMM_TESTS_CODEC_RECORD_MEMBERS_H
#define ZRCOMM_TESTS_CODEC_RECORD_MEMBERS_H

#include <gtest/gtest.h>
#include <zrcomm/records.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace codectest {

struct MemberSpan {
  std::string name;
  unsigned char* bytes;
  size_t size;
  bool isText;
};

// Every member except the maps: the catalogue's members first, then the
// members that no wire field carries.
std::vector<MemberSpan> PlainMembers(ZrCommRequest& request);
std::vector<MemberSpan> PlainMembers(ZrChConf& channel);

// Equal in every member, every channel of both maps and every DOInfo entry.
testing::AssertionResult SameRequest(const ZrCommRequest& a, const ZrCommRequest& b);
testing::AssertionResult SameChannel(const ZrChConf& a, const ZrChConf& b);

// Fills every plain member with non-zero bytes that depend on seed. A text
// gets min(capacity, textLimit) letters and zero bytes after them; every
// other member has no zero byte. Maps are left alone.
void FillRequest(ZrCommRequest& request, unsigned char seed, size_t textLimit = SIZE_MAX);
void FillChannel(ZrChConf& channel, unsigned char seed, size_t textLimit = SIZE_MAX);

// Puts a filled channel with two DOInfo entries under each key.
void AddChannels(std::map<int32_t, ZrChConf>& channels, std::initializer_list<int32_t> keys,
                 unsigned char seed, size_t textLimit = SIZE_MAX);

}  // namespace codectest

#endif  // ZRCOMM_TESTS_CODEC_RECORD_MEMBERS_H
