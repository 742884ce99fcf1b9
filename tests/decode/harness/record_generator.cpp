/*
 * Builds a request from random draws in layers: the members that catalogue rows name, each filled
 * by its encoding, then the members no row names, then two channel maps filled the same way, and
 * last a channel count chosen from the keys present. The engine passed down is the only source of
 * chance, so equal engine states give equal requests within one build, and an added or removed
 * draw changes what follows it.
 */
#include "harness/record_generator.h"

#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "support/record_members.h"
#include "zrcomm/catalogue.h"

namespace zrdecode {
namespace {

constexpr int kMaxChannelsPerMap = 5;
constexpr int32_t kLowestKey = -2;
constexpr int32_t kHighestKey = 6;
constexpr int kPresetFields = 4;
constexpr size_t kPresetPieceMax = 254;  // what one preset field carries

int Uniform(std::mt19937& rng, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(rng);
}

unsigned char AnyByte(std::mt19937& rng) {
  return static_cast<unsigned char>(Uniform(rng, 0, 255));
}
unsigned char TextByte(std::mt19937& rng) {
  return static_cast<unsigned char>(Uniform(rng, 1, 255));
}

void FillBytes(std::mt19937& rng, void* member, size_t size) {
  auto* p = static_cast<unsigned char*>(member);
  for (size_t i = 0; i < size; ++i) p[i] = AnyByte(rng);
}

// Empty, short, or as long as the field can carry; the bytes after the
// terminator are random, so that a decoder must not keep them.
void FillText(std::mt19937& rng, unsigned char* member, size_t capacity, size_t longest) {
  size_t n = 0;
  switch (Uniform(rng, 0, 2)) {
    case 0:
      break;
    case 1:
      // Needs longest to be at least 2, or the range is empty. The full length is left to the last
      // case.
      n = static_cast<size_t>(Uniform(rng, 1, static_cast<int>(longest) - 1));
      break;
    default:
      n = longest;
  }
  for (size_t i = 0; i < n; ++i) member[i] = TextByte(rng);
  // At n == capacity the text has no terminator, so a reader must stop at the capacity.
  if (n < capacity) {
    member[n] = 0;
    FillBytes(rng, member + n + 1, capacity - n - 1);
  }
}

int32_t AnyValue(std::mt19937& rng) {
  switch (Uniform(rng, 0, 4)) {
    case 0:
      return std::numeric_limits<int32_t>::min();
    case 1:
      return -1;
    case 2:
      return std::numeric_limits<int32_t>::max();
    default:
      return static_cast<int32_t>(std::uniform_int_distribution<uint32_t>()(rng));
  }
}

std::string PresetItem(std::mt19937& rng, int length) {
  std::string item;
  while (static_cast<int>(item.size()) < length) {
    const char c = static_cast<char>(TextByte(rng));
    // A comma would close the item early and shift the pairing of what follows, so it is dropped
    // and another byte drawn.
    if (c != ',') item += c;
  }
  return item;
}

// Up to four pieces of whole pairs, each within one preset field, so that
// the sender's packing places every pair. Sometimes a piece is filled to
// the last byte.
void FillPresets(std::mt19937& rng, unsigned char* member, size_t capacity) {
  std::string text;
  const int pieces = Uniform(rng, 0, kPresetFields);
  for (int piece = 0; piece < pieces; ++piece) {
    size_t room = kPresetPieceMax;
    const bool fill = Uniform(rng, 0, 3) == 0;
    while (room >= 2 && (fill || Uniform(rng, 0, 3) != 0)) {
      const int most = static_cast<int>(room) - 2;  // two commas
      // With room 254, most is 252, so length is at most 80 and the pair at most 82 bytes. Once a
      // filled piece has 82 bytes or fewer left, one pair takes them all. No pair exceeds room, so
      // the unsigned subtraction below cannot wrap.
      const int length = fill && most <= 80 ? most : Uniform(rng, 0, most < 80 ? most : 80);
      const int first = Uniform(rng, 0, length);
      const std::string pair = PresetItem(rng, first) + "," + PresetItem(rng, length - first) + ",";
      text += pair;
      room -= pair.size();
    }
  }
  // Four pieces of 254 bytes make 1016, so the member needs at least 1017 bytes to hold the
  // terminator too.
  std::memcpy(member, text.data(), text.size());
  member[text.size()] = 0;
  FillBytes(rng, member + text.size() + 1, capacity - text.size() - 1);
}

// Every member that a catalogue row names, as its encoding allows.
template <typename Record>
void FillFields(std::mt19937& rng, const ZrFieldInfo* rows, int count, Record& record) {
  for (int i = 0; i < count; ++i) {
    const ZrFieldInfo& row = rows[i];
    unsigned char* member = row.In(record);
    if (member == nullptr) continue;
    switch (row.encoding) {
      case ZrEncoding::kValue:
      case ZrEncoding::kShortValue: {
        const int32_t value = AnyValue(rng);
        std::memcpy(member, &value, sizeof value);
        break;
      }
      case ZrEncoding::kText:
      case ZrEncoding::kTextCleared:
        FillText(rng, member, row.memberSize, static_cast<size_t>(row.MaxLength()));
        break;
      case ZrEncoding::kPresetPiece:
        FillPresets(rng, member, row.memberSize);
        break;
      default:
        // Flags land here as well and get arbitrary bytes, not just 0 or 1.
        FillBytes(rng, member, row.memberSize);
    }
  }
}

// Every member that no catalogue row names, except `keep`.
template <typename Record>
void FillOtherMembers(std::mt19937& rng, Record& record, const void* keep) {
  for (const zrtest::MemberSpan& span : zrtest::PlainMembers(record)) {
    // FillFields has already filled members with a field id. keep is matched by address.
    if (span.fieldId >= 0 || span.bytes == keep) continue;
    if (span.isText) {
      FillText(rng, span.bytes, span.size, span.size);
    } else {
      FillBytes(rng, span.bytes, span.size);
    }
  }
}

void FillChannels(std::mt19937& rng, std::map<int32_t, ZrChConf>& channels) {
  int count = 0;
  const ZrFieldInfo* rows = ZrChannelFields(&count);
  const int wanted = Uniform(rng, 0, kMaxChannelsPerMap);
  while (static_cast<int>(channels.size()) < wanted) {
    // A key drawn twice refills the same channel and leaves the size unchanged, so the loop draws
    // again. It ends because nine keys, -2 to 6, serve at most five channels.
    ZrChConf& channel = channels[Uniform(rng, kLowestKey, kHighestKey)];
    FillFields(rng, rows, count, channel);
    FillOtherMembers(rng, channel, nullptr);
    for (int i = Uniform(rng, 0, 2); i > 0; --i) {
      FillBytes(rng, &channel.doInfos[Uniform(rng, 0, 9)], sizeof(DOInfo));
    }
  }
}

// With 4 as the highest key of both maps, the result is 6 to 8, exactly 5, or -1 to 4; the last
// range leaves at least key 4 outside the count.
int32_t ChannelCount(std::mt19937& rng, const ZrCommRequest& request) {
  int32_t highest = -1;
  for (const auto* map : {&request.channels, &request.channels2}) {
    if (!map->empty() && map->rbegin()->first > highest) highest = map->rbegin()->first;
  }
  switch (Uniform(rng, 0, 2)) {
    case 0:
      return highest + 1 + Uniform(rng, 1, 3);
    case 1:
      return highest + 1;
    default:
      return Uniform(rng, -1, highest < 0 ? 0 : highest);
  }
}

}  // namespace

ZrCommRequest RandomRequest(std::mt19937& rng, int32_t type) {
  ZrCommRequest request;
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  FillFields(rng, rows, count, request);
  // Must follow FillFields, which writes a random value into type through its catalogue row.
  request.type = type;
  FillOtherMembers(rng, request, &request.channelCount);  // chosen below, from the keys
  FillChannels(rng, request.channels);
  FillChannels(rng, request.channels2);
  request.channelCount = ChannelCount(rng, request);
  return request;
}

}  // namespace zrdecode
