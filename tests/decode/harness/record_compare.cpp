/*
 * Compares two records and describes the first member that differs, or returns an empty string
 * when none does. A request is compared through the catalogue's rows, then its members without a
 * field, then its two channel maps, where each pair of channels goes through the channel overload.
 * Every step returns at the first difference, so later ones stay unreported until that one is
 * gone. Values are compared as raw bytes, with nothing normalised.
 */
#include "harness/record_compare.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "zrcomm/catalogue.h"

namespace zrdecode {
namespace {

// Only the first 40 bytes are printed. When two long members differ further on, both sides look
// the same here although the comparison failed.
std::string Hex(const void* bytes, size_t size) {
  constexpr size_t kShown = 40;
  std::string text;
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size && i < kShown; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", p[i]);
    text += byte;
  }
  if (size > kShown) text += "...";
  return text;
}

// Text is not cut at its terminator, so two members that read as the same string still differ if
// the bytes behind it do.
std::string Compare(const std::string& name, const void* expected, const void* actual,
                    size_t size) {
  if (std::memcmp(expected, actual, size) == 0) return "";
  return name + ": expected " + Hex(expected, size) + ", got " + Hex(actual, size);
}

// The members that the catalogue names, read through its rows.
template <typename Record>
std::string CompareFields(const ZrFieldInfo* rows, int count, const Record& expected,
                          const Record& actual) {
  for (int i = 0; i < count; ++i) {
    const ZrFieldInfo& row = rows[i];
    // A row may have no member to read; it is passed over before In() is called.
    if (row.member == nullptr) continue;
    std::string diff = Compare(std::string(row.member) + " (field " + std::to_string(row.id) + ")",
                               row.In(expected), row.In(actual), row.memberSize);
    if (!diff.empty()) return diff;
  }
  return "";
}

std::string CompareMaps(const std::string& name, const std::map<int32_t, ZrChConf>& expected,
                        const std::map<int32_t, ZrChConf>& actual) {
  std::string keysExpected;
  std::string keysActual;
  for (const auto& entry : expected) keysExpected += " " + std::to_string(entry.first);
  for (const auto& entry : actual) keysActual += " " + std::to_string(entry.first);
  // Equal key lists are required before the loop below, where at(key) would throw for a key that
  // actual lacks.
  if (keysExpected != keysActual) {
    return name + " keys: expected [" + keysExpected + " ], got [" + keysActual + " ]";
  }
  for (const auto& [key, channel] : expected) {
    std::string diff = FirstDifference(channel, actual.at(key));
    // The prefixes build a path to the member, such as "channels[1].spareInt1: expected ...".
    if (!diff.empty()) return name + "[" + std::to_string(key) + "]." + diff;
  }
  return "";
}

}  // namespace

// Members without a field of their own are listed here; the others come
// from the catalogue.
#define ZR_COMPARE_MEMBER(m)                                                   \
  do {                                                                         \
    std::string diff = Compare(#m, &expected.m, &actual.m, sizeof expected.m); \
    if (!diff.empty()) return diff;                                            \
  } while (false)

std::string FirstDifference(const ZrChConf& expected, const ZrChConf& actual) {
  int count = 0;
  const ZrFieldInfo* rows = ZrChannelFields(&count);
  std::string diff = CompareFields(rows, count, expected, actual);
  if (!diff.empty()) return diff;
  ZR_COMPARE_MEMBER(spareInt1);
  ZR_COMPARE_MEMBER(spareInt2);
  ZR_COMPARE_MEMBER(spareInt3);
  ZR_COMPARE_MEMBER(spareFlag1);
  ZR_COMPARE_MEMBER(spareFlag2);
  ZR_COMPARE_MEMBER(spareFlag3);
  ZR_COMPARE_MEMBER(spareFlag4);
  ZR_COMPARE_MEMBER(spareFlag5);
  // The sizes must match first, because the loop below tests only the iterator of expected for its
  // end.
  if (expected.doInfos.size() != actual.doInfos.size()) {
    return "doInfos: expected " + std::to_string(expected.doInfos.size()) + " entries, got " +
           std::to_string(actual.doInfos.size());
  }
  for (auto e = expected.doInfos.begin(), a = actual.doInfos.begin(); e != expected.doInfos.end();
       ++e, ++a) {
    if (e->first != a->first) return "doInfos: keys differ";
    // The entry is compared as one block of bytes, so any padding inside it counts too.
    diff = Compare("doInfos[" + std::to_string(e->first) + "]", &e->second, &a->second,
                   sizeof(DOInfo));
    if (!diff.empty()) return diff;
  }
  return "";
}

std::string FirstDifference(const ZrCommRequest& expected, const ZrCommRequest& actual) {
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  std::string diff = CompareFields(rows, count, expected, actual);
  if (!diff.empty()) return diff;
  ZR_COMPARE_MEMBER(dstAddr);
  ZR_COMPARE_MEMBER(channelCount);
  // The mask is part of the comparison, so records with equal values still differ if different
  // fields arrived.
  ZR_COMPARE_MEMBER(fieldMask);
  ZR_COMPARE_MEMBER(spareWord1);
  ZR_COMPARE_MEMBER(spareWord2);
  ZR_COMPARE_MEMBER(spareWord3);
  ZR_COMPARE_MEMBER(spareBytes);
  ZR_COMPARE_MEMBER(spareBlock1);
  ZR_COMPARE_MEMBER(spareBlock2);
  ZR_COMPARE_MEMBER(spareBlock3);
  diff = CompareMaps("channels", expected.channels, actual.channels);
  if (!diff.empty()) return diff;
  return CompareMaps("channels2", expected.channels2, actual.channels2);
}

#undef ZR_COMPARE_MEMBER

}  // namespace zrdecode
