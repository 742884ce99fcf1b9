/*
 * Describes the members of a request or channel as named byte spans, and fills and compares whole
 * records through them. PlainMembers collects the spans, first from the catalogue rows and then
 * from a hand-kept list; the fill functions write through them, and the comparisons match two
 * lists position by position before walking the maps. The spans point into the record they were
 * taken from and are valid only as long as it is. A new member that no catalogue row names has to
 * join the hand-kept list, or filling and comparing will both pass it over.
 */
#include "record_members.h"

#include <zrcomm/catalogue.h>

#include <algorithm>
#include <cstring>

namespace codectest {
namespace {

// A member that no catalogue row names; only dstAddr of them holds a text.
#define ZR_SPAN(record, member, isText)                                                          \
  MemberSpan {                                                                                   \
#member, reinterpret_cast < unsigned char*>(&(record).member), sizeof(record).member, isText \
  }

// Decides only how a member is filled: letters with zeros behind them, or non-zero bytes
// throughout. Comparison treats both kinds alike.
bool IsText(ZrEncoding encoding) {
  return encoding == ZrEncoding::kText || encoding == ZrEncoding::kTextCleared ||
         encoding == ZrEncoding::kPresetPiece;
}

// Turns each catalogue row into the address of its member inside this very record. Rows are taken
// in catalogue order, so two records of one type give lists that line up. Where several rows share
// an address, the first one supplies the name, size and text flag.
template <typename Record>
void AddCatalogueMembers(std::vector<MemberSpan>& spans, Record& record,
                         const ZrFieldInfo* (*rowsOf)(int*)) {
  int count = 0;
  const ZrFieldInfo* rows = rowsOf(&count);
  for (int i = 0; i < count; ++i) {
    unsigned char* bytes = rows[i].In(record);
    if (bytes == nullptr) continue;  // the map switch carries no member
    const bool seen = std::any_of(spans.begin(), spans.end(),
                                  [bytes](const MemberSpan& s) { return s.bytes == bytes; });
    if (seen) continue;  // the four preset ids share one member
    spans.push_back({rows[i].member, bytes, rows[i].memberSize, IsText(rows[i].encoding)});
  }
}

// Expects both lists to come from the same record type, so that index i means the same member in
// each. Whole members are compared, including the bytes after a text's terminating zero.
testing::AssertionResult SameSpans(std::vector<MemberSpan> a, std::vector<MemberSpan> b) {
  if (a.size() != b.size()) return testing::AssertionFailure() << "member lists differ in size";
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(a[i].bytes, b[i].bytes, a[i].size) != 0) {
      return testing::AssertionFailure() << "member " << a[i].name << " differs";
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult SameMap(const char* name, const std::map<int32_t, ZrChConf>& a,
                                 const std::map<int32_t, ZrChConf>& b) {
  if (a.size() != b.size()) {
    return testing::AssertionFailure()
           << name << " holds " << a.size() << " and " << b.size() << " channels";
  }
  // The sizes are equal by now, so testing one iterator against its end is enough for both.
  // std::map iterates in key order, so maps with the same keys pair up step by step.
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first) {
      return testing::AssertionFailure() << name << " keys " << ia->first << " and " << ib->first;
    }
    testing::AssertionResult same = SameChannel(ia->second, ib->second);
    if (!same)
      return testing::AssertionFailure() << name << "[" << ia->first << "]: " << same.message();
  }
  return testing::AssertionSuccess();
}

void FillSpan(const MemberSpan& span, unsigned char seed, size_t textLimit) {
  if (span.isText) {
    const size_t n = std::min(span.size, textLimit);
    std::memset(span.bytes, 0, span.size);
    // The letter depends on seed, capacity and count: seed 7 with a full 32-byte text gives (7 +
    // 32 + 32) % 26 = 19, a 't'. When textLimit reaches the capacity, no terminating zero remains.
    std::memset(span.bytes, 'a' + (seed + span.size + n) % 26, n);
  } else {
    for (size_t i = 0; i < span.size; ++i) {
      // Setting the low bit keeps the byte from being zero after the cut to 8 bits. Seed 7 and a
      // 4-byte member give 07 13 1D 29.
      span.bytes[i] = static_cast<unsigned char>((seed * 37 + i * 11 + span.size) | 0x01);
    }
  }
}

}  // namespace

// The two channel maps are left out because their contents lie outside the record's own bytes;
// SameRequest compares them separately.
std::vector<MemberSpan> PlainMembers(ZrCommRequest& r) {
  std::vector<MemberSpan> spans;
  AddCatalogueMembers(spans, r, &ZrRequestFields);
  for (const MemberSpan& span :
       {ZR_SPAN(r, dstAddr, true), ZR_SPAN(r, channelCount, false), ZR_SPAN(r, spareWord1, false),
        ZR_SPAN(r, spareWord2, false), ZR_SPAN(r, spareWord3, false), ZR_SPAN(r, spareBytes, false),
        ZR_SPAN(r, spareBlock1, false), ZR_SPAN(r, spareBlock2, false),
        ZR_SPAN(r, spareBlock3, false), ZR_SPAN(r, fieldMask, false)}) {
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

// PlainMembers needs a mutable record, so the const is cast away, but the spans are only read
// here. The doInfos map is not among the spans and is compared entry by entry afterwards.
testing::AssertionResult SameChannel(const ZrChConf& a, const ZrChConf& b) {
  testing::AssertionResult same =
      SameSpans(PlainMembers(const_cast<ZrChConf&>(a)), PlainMembers(const_cast<ZrChConf&>(b)));
  if (!same) return same;
  if (a.doInfos.size() != b.doInfos.size()) {
    return testing::AssertionFailure()
           << "doInfos sizes " << a.doInfos.size() << " and " << b.doInfos.size();
  }
  for (auto ia = a.doInfos.begin(), ib = b.doInfos.begin(); ia != a.doInfos.end(); ++ia, ++ib) {
    if (ia->first != ib->first || std::memcmp(&ia->second, &ib->second, sizeof(DOInfo)) != 0) {
      return testing::AssertionFailure() << "doInfos entry " << ia->first << " differs";
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult SameRequest(const ZrCommRequest& a, const ZrCommRequest& b) {
  testing::AssertionResult same = SameSpans(PlainMembers(const_cast<ZrCommRequest&>(a)),
                                            PlainMembers(const_cast<ZrCommRequest&>(b)));
  if (!same) return same;
  same = SameMap("channels", a.channels, b.channels);
  if (!same) return same;
  return SameMap("channels2", a.channels2, b.channels2);
}

void FillRequest(ZrCommRequest& request, unsigned char seed, size_t textLimit) {
  for (const MemberSpan& span : PlainMembers(request)) FillSpan(span, seed, textLimit);
}

void FillChannel(ZrChConf& channel, unsigned char seed, size_t textLimit) {
  for (const MemberSpan& span : PlainMembers(channel)) FillSpan(span, seed, textLimit);
}

void AddChannels(std::map<int32_t, ZrChConf>& channels, std::initializer_list<int32_t> keys,
                 unsigned char seed, size_t textLimit) {
  for (const int32_t key : keys) {
    ZrChConf& channel = channels[key];
    // The key shifts the seed, so neighbouring channels get different contents. An existing
    // channel under the key is refilled, while emplace below keeps DOInfo entries that are already
    // there.
    FillChannel(channel, static_cast<unsigned char>(seed + key), textLimit);
    for (int32_t entry : {key, key + 100}) {
      DOInfo info{};
      auto* bytes = reinterpret_cast<unsigned char*>(&info);
      // Each entry is one repeated byte: with seed 7 and key 1, entry 1 holds 9 and entry 101
      // holds 109. The sum is cut to 8 bits.
      std::fill(bytes, bytes + sizeof info, static_cast<unsigned char>(seed + entry + 1));
      channel.doInfos.emplace(entry, info);
    }
  }
}

}  // namespace codectest
