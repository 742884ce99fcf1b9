// Every member of the records, for tests that fill or compare whole records:
// the members that the field catalogue names, read through its rows, and the
// few members that no wire field carries, which this helper alone lists.
// Needs no test framework, so that the fuzz targets can use it too; the
// GoogleTest assertions on top of it are in record_assert.h.
#ifndef ZRCOMM_TESTS_SUPPORT_RECORD_MEMBERS_H
#define ZRCOMM_TESTS_SUPPORT_RECORD_MEMBERS_H

#include <zrcomm/records.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace zrtest {

struct MemberSpan {
  std::string name;
  unsigned char* bytes;
  size_t size;
  bool isText;
  int fieldId;  // a wire field that carries the member; -1 when none does
};

// Every member except the maps (and a channel's DOInfo entries): the
// catalogue's members first, each once, then the members that no wire field
// carries.
std::vector<MemberSpan> PlainMembers(ZrCommRequest& request);
std::vector<MemberSpan> PlainMembers(ZrChConf& channel);

// "" when every member is equal, all bytes of every array, both channel maps
// with every channel and DOInfo entry included; otherwise the first member
// that differs, with both values.
std::string FirstDifference(const ZrCommRequest& expected, const ZrCommRequest& actual);
std::string FirstDifference(const ZrChConf& expected, const ZrChConf& actual);

// Fills every plain member with non-zero bytes that depend on seed. A text
// gets min(capacity, textLimit) letters and zero bytes after them; every
// other member has no zero byte. Maps are left alone.
void FillRequest(ZrCommRequest& request, unsigned char seed, size_t textLimit = SIZE_MAX);
void FillChannel(ZrChConf& channel, unsigned char seed, size_t textLimit = SIZE_MAX);

// Puts a filled channel with two DOInfo entries under each key.
void AddChannels(std::map<int32_t, ZrChConf>& channels, std::initializer_list<int32_t> keys,
                 unsigned char seed, size_t textLimit = SIZE_MAX);

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_SUPPORT_RECORD_MEMBERS_H
