/*
 * Turns a record into a flat list of byte spans over its members, then fills or compares records
 * through that list. PlainMembers takes the spans from the catalogue rows first and from a fixed
 * list second. The fill functions write through the spans, while FirstDifference walks the lists
 * of two records in step and goes on to the maps, which no span covers. The spans point into the
 * record itself, so a list is usable only while its record lives and stays in place.
 */
#include "support/record_members.h"

#include <zrcomm/catalogue.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zrtest {
namespace {

MemberSpan OtherMember(const char* name, void* member, size_t size, bool isText) {
  return {name, static_cast<unsigned char*>(member), size, isText, -1};
}

// A member that no catalogue row names; only dstAddr of them holds a text.
#define ZR_SPAN(record, member, isText) \
  OtherMember(#member, &(record).member, sizeof(record).member, isText)

// Decides how FillSpan fills a member: a text gets letters and zero bytes, everything else gets a
// pattern without zeros. kBytes is not listed here, so such a member is filled as plain bytes.
bool IsText(ZrEncoding encoding) {
  return encoding == ZrEncoding::kText || encoding == ZrEncoding::kTextCleared ||
         encoding == ZrEncoding::kPresetPiece;
}

// rowsOf returns the first catalogue row and writes the number of rows through its pointer, so one
// template serves both requests and channels.
template <typename Record>
void AddCatalogueMembers(std::vector<MemberSpan>& spans, Record& record,
                         const ZrFieldInfo* (*rowsOf)(int*)) {
  int count = 0;
  const ZrFieldInfo* rows = rowsOf(&count);
  for (int i = 0; i < count; ++i) {
    unsigned char* bytes = rows[i].In(record);
    if (bytes == nullptr) continue;  // the map switch carries no member
    // Members are told apart by address. The first row that reaches a member wins: its id becomes
    // the fieldId and its encoding settles isText.
    const bool seen = std::any_of(spans.begin(), spans.end(),
                                  [bytes](const MemberSpan& s) { return s.bytes == bytes; });
    if (seen) continue;  // the four preset ids share one member
    spans.push_back(
        {rows[i].member, bytes, rows[i].memberSize, IsText(rows[i].encoding), rows[i].id});
  }
}

// Longest dump of one value, in bytes; 40 bytes print as 80 hex digits.
constexpr size_t kShownBytes = 40;

std::string Hex(const unsigned char* bytes, size_t size) {
  std::string text;
  for (size_t i = 0; i < size && i < kShownBytes; ++i) {
    // Two hex digits and the terminating zero need three of the four chars.
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", bytes[i]);
    text += byte;
  }
  if (size > kShownBytes) text += "...";
  return text;
}

// A long member is shown from its first differing byte on.
std::string Differs(std::string name, const unsigned char* expected, const unsigned char* actual,
                    size_t size) {
  size_t from = 0;
  // The loop has no bound of its own: callers come here only after memcmp found a difference, so
  // it stops inside size. For a member of 128 bytes that first differs at byte 100, the name gains
  // " from byte 100" and the last 28 bytes are shown.
  if (size > kShownBytes) {
    while (expected[from] == actual[from]) ++from;
    name += " from byte " + std::to_string(from);
  }
  return name + ": expected " + Hex(expected + from, size - from) + ", got " +
         Hex(actual + from, size - from);
}

// The walk only reads through the spans; it takes mutable records because
// the fill helpers share it.
template <typename Record>
std::string FirstMemberDifference(const Record& expected, const Record& actual) {
  // Both lists come from the same PlainMembers overload, so index i stands for the same member in
  // each.
  const std::vector<MemberSpan> e = PlainMembers(const_cast<Record&>(expected));
  const std::vector<MemberSpan> a = PlainMembers(const_cast<Record&>(actual));
  for (size_t i = 0; i < e.size(); ++i) {
    if (std::memcmp(e[i].bytes, a[i].bytes, e[i].size) == 0) continue;
    std::string name = e[i].name;
    // Members outside the catalogue have fieldId -1 and are reported by name alone.
    if (e[i].fieldId >= 0) name += " (field " + std::to_string(e[i].fieldId) + ")";
    return Differs(name, e[i].bytes, a[i].bytes, e[i].size);
  }
  return "";
}

// A std::map iterates in ascending key order, so equal key sets give equal strings. Keys 1 and 0
// print as "[ 0 1 ]".
template <typename Value>
std::string Keys(const std::map<int32_t, Value>& map) {
  std::string keys = "[";
  for (const auto& entry : map) keys += " " + std::to_string(entry.first);
  return keys + " ]";
}

template <typename Value>
std::string KeysDifference(const std::string& name, const std::map<int32_t, Value>& expected,
                           const std::map<int32_t, Value>& actual) {
  const std::string keysExpected = Keys(expected);
  const std::string keysActual = Keys(actual);
  if (keysExpected == keysActual) return "";
  return name + " keys: expected " + keysExpected + ", got " + keysActual;
}

std::string MapDifference(const std::string& name, const std::map<int32_t, ZrChConf>& expected,
                          const std::map<int32_t, ZrChConf>& actual) {
  // Equal key sets are established first; without that, at(key) below could throw for a channel
  // that only expected holds.
  std::string diff = KeysDifference(name, expected, actual);
  if (!diff.empty()) return diff;
  for (const auto& [key, channel] : expected) {
    diff = FirstDifference(channel, actual.at(key));
    if (!diff.empty()) return name + "[" + std::to_string(key) + "]." + diff;
  }
  return "";
}

// With textLimit at or above the capacity, a text fills its member to the last byte and no
// terminating zero is left. The letter depends on seed, capacity and length: seed 1 with size and
// n both 128 gives 257 % 26 = 23, an 'x'.
void FillSpan(const MemberSpan& span, unsigned char seed, size_t textLimit) {
  if (span.isText) {
    const size_t n = std::min(span.size, textLimit);
    std::memset(span.bytes, 0, span.size);
    std::memset(span.bytes, 'a' + (seed + span.size + n) % 26, n);
  } else {
    for (size_t i = 0; i < span.size; ++i) {
      // Setting the lowest bit keeps each byte non-zero even where the sum wraps past 255. Seed 2
      // and size 4 give 4f 59 65 6f.
      span.bytes[i] = static_cast<unsigned char>((seed * 37 + i * 11 + span.size) | 0x01);
    }
  }
}

}  // namespace

// The random record generator draws these members in this order: another
// order gives other records for the same seed.
std::vector<MemberSpan> PlainMembers(ZrCommRequest& r) {
  std::vector<MemberSpan> spans;
  AddCatalogueMembers(spans, r, &ZrRequestFields);
  // channelCount is in this list, so FillRequest gives it pattern bytes too; a caller that needs a
  // real count sets it afterwards.
  for (const MemberSpan& span :
       {ZR_SPAN(r, dstAddr, true), ZR_SPAN(r, fieldMask, false), ZR_SPAN(r, spareWord1, false),
        ZR_SPAN(r, spareWord2, false), ZR_SPAN(r, spareWord3, false), ZR_SPAN(r, spareBytes, false),
        ZR_SPAN(r, spareBlock1, false), ZR_SPAN(r, spareBlock2, false),
        ZR_SPAN(r, spareBlock3, false), ZR_SPAN(r, channelCount, false)}) {
    spans.push_back(span);
  }
  return spans;
}

std::vector<MemberSpan> PlainMembers(ZrChConf& c) {
  std::vector<MemberSpan> spans;
  AddCatalogueMembers(spans, c, &ZrChannelFields);
  for (const MemberSpan& span :
       {ZR_SPAN(c, spareInt1, false), ZR_SPAN(c, spareInt2, false), ZR_SPAN(c, spareInt3, false),
        ZR_SPAN(c, spareFlag1, false), ZR_SPAN(c, spareFlag2, false), ZR_SPAN(c, spareFlag3, false),
        ZR_SPAN(c, spareFlag4, false), ZR_SPAN(c, spareFlag5, false)}) {
    spans.push_back(span);
  }
  return spans;
}

#undef ZR_SPAN

std::string FirstDifference(const ZrChConf& expected, const ZrChConf& actual) {
  std::string diff = FirstMemberDifference(expected, actual);
  if (!diff.empty()) return diff;
  // Same order as for channel maps: keys first, so that the at(key) below finds its entry.
  diff = KeysDifference("doInfos", expected.doInfos, actual.doInfos);
  if (!diff.empty()) return diff;
  for (const auto& [key, info] : expected.doInfos) {
    const auto* e = reinterpret_cast<const unsigned char*>(&info);
    const auto* a = reinterpret_cast<const unsigned char*>(&actual.doInfos.at(key));
    if (std::memcmp(e, a, sizeof(DOInfo)) != 0) {
      return Differs("doInfos[" + std::to_string(key) + "]", e, a, sizeof(DOInfo));
    }
  }
  return "";
}

std::string FirstDifference(const ZrCommRequest& expected, const ZrCommRequest& actual) {
  std::string diff = FirstMemberDifference(expected, actual);
  if (!diff.empty()) return diff;
  diff = MapDifference("channels", expected.channels, actual.channels);
  if (!diff.empty()) return diff;
  return MapDifference("channels2", expected.channels2, actual.channels2);
}

void FillRequest(ZrCommRequest& request, unsigned char seed, size_t textLimit) {
  for (const MemberSpan& span : PlainMembers(request)) FillSpan(span, seed, textLimit);
}

void FillChannel(ZrChConf& channel, unsigned char seed, size_t textLimit) {
  for (const MemberSpan& span : PlainMembers(channel)) FillSpan(span, seed, textLimit);
}

// A key already in the map has its plain members overwritten. The seed of a channel is seed + key
// cut to one byte, so 250 and key 10 give 4.
void AddChannels(std::map<int32_t, ZrChConf>& channels, std::initializer_list<int32_t> keys,
                 unsigned char seed, size_t textLimit) {
  for (const int32_t key : keys) {
    ZrChConf& channel = channels[key];
    FillChannel(channel, static_cast<unsigned char>(seed + key), textLimit);
    // Seed 5 and key 1 give the entries 1 and 101, filled with the bytes 7 and 107.
    for (int32_t entry : {key, key + 100}) {
      DOInfo info{};
      auto* bytes = reinterpret_cast<unsigned char*>(&info);
      std::fill(bytes, bytes + sizeof info, static_cast<unsigned char>(seed + entry + 1));
      // emplace keeps an entry that is already stored under this key.
      channel.doInfos.emplace(entry, info);
    }
  }
}

}  // namespace zrtest
