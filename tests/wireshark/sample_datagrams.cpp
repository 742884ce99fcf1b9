/*
 * Builds datagrams in memory and pairs each with a name, addresses and ports, ready for a capture
 * file. Records are filled through the field catalogue and composed by UDPPacket, or fields are
 * framed by hand as an id byte, a length byte and data behind the magic. The sample functions then
 * cut, extend or alter these bytes. The checksum covers what is already in the datagram, so it has
 * to be appended after the fields it should cover. The bytes depend on no clock or random source,
 * so every run yields the same samples.
 */
#include "sample_datagrams.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "pcap_writer.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"
#include "zrcomm/zrcomm.h"

namespace zrws {
namespace {

constexpr uint16_t kHostPort = 19998;

// Texts long enough to matter but short enough for every member and for
// one field.
size_t TextLength(const ZrFieldInfo& row) {
  const size_t capacity = std::min<size_t>(row.memberSize, kZrMaxFieldData);
  return capacity > 200 ? 200 : capacity - 1;
}

// Gives one member a value of its own, derived from the field id and seed.
void FillMember(const ZrFieldInfo& row, unsigned char* member, int seed) {
  switch (row.encoding) {
    case ZrEncoding::kValue:
    case ZrEncoding::kShortValue: {
      // Even ids give negative values, so signs are exercised too: id 24 with seed 2 gives -2024,
      // id 25 with seed 0 gives 25.
      const int32_t value = (row.id % 2 == 0 ? -1 : 1) * (seed * 1000 + row.id);
      // Copies four bytes for kShortValue as well, so the member must be that large under either
      // encoding.
      std::memcpy(member, &value, sizeof value);
      break;
    }
    case ZrEncoding::kRaw:
      for (size_t i = 0; i < row.memberSize; ++i) {
        // Counts upwards from a start of its own, modulo 256: seed 1 and id 14 give 30, 31, 32 and
        // so on.
        member[i] = static_cast<unsigned char>(seed * 16 + row.id + i);
      }
      break;
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      // A stored byte of 7 goes out as 7 and comes back as 1.
      *member = (row.id + seed) % 2 == 0 ? 7 : 0;
      break;
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared:
    case ZrEncoding::kBytes: {
      // Id 26 with seed 1 starts "f26s1-" and goes on with "ghij", as the letter follows the
      // position. No terminator is written, so the byte behind the text keeps what the record
      // held.
      const std::string text = "f" + std::to_string(row.id) + "s" + std::to_string(seed) + "-";
      const size_t length = TextLength(row);
      for (size_t i = 0; i < length; ++i) {
        member[i] = static_cast<unsigned char>(i < text.size() ? text[i] : 'a' + i % 26);
      }
      break;
    }
    case ZrEncoding::kPresetPiece: {
      // Enough pairs for seed 0 to need more than one preset field.
      std::string presets;
      // Seed 0 yields 10 pairs of 17 bytes and 30 of 19, 740 in all, while a one-byte length can
      // state at most 255. Seeds 1 to 9 yield 51 bytes.
      const int pairs = seed == 0 ? 40 : 3;
      for (int i = 0; i < pairs; ++i) {
        presets += "preset" + std::to_string(seed) + "-" + std::to_string(i) + ",";
        presets += "value" + std::to_string(i) + ",";
      }
      // Not limited by memberSize, so the member needs room for all 740 bytes. The text does not
      // depend on the row's id, so rows that share a member write the same bytes.
      std::memcpy(member, presets.data(), presets.size());
      break;
    }
    case ZrEncoding::kMapSwitch:
      break;
  }
}

ZrChConf FilledChannel(int seed) {
  ZrChConf channel;
  int count = 0;
  const ZrFieldInfo* rows = ZrChannelFields(&count);
  for (int i = 0; i < count; ++i) {
    unsigned char* member = rows[i].In(channel);
    // A row may have no member in the record; In then returns null and the row is passed over.
    if (member != nullptr) FillMember(rows[i], member, seed);
  }
  return channel;
}

// The three bytes are the checksum field's id, its length of 1 and its value. The datagram must
// end with that field, or the tail of another one is cut off.
Bytes WithoutChecksum(Bytes datagram) {
  datagram.resize(datagram.size() - 3);
  return datagram;
}

// The length goes out as one byte, so data may hold at most 255 bytes; 256 would be announced as
// 0.
void AppendField(Bytes& datagram, unsigned id, const Bytes& data) {
  datagram.push_back(static_cast<unsigned char>(id));
  datagram.push_back(static_cast<unsigned char>(data.size()));
  datagram.insert(datagram.end(), data.begin(), data.end());
}

// Most significant byte first, whatever the machine's own order: 12 becomes 0 0 0 12, and the
// whole field takes six bytes.
void AppendValue(Bytes& datagram, unsigned id, uint32_t value) {
  AppendField(datagram, id,
              {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
               static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)});
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes Magic() {
  return Bytes(kZrMagic, kZrMagic + kZrMagicSize);
}

// The magic and a type field: the start of every hand-framed datagram.
Bytes Framed(int32_t type) {
  Bytes datagram = Magic();
  // For type 12 the bytes behind the magic are 1 4 0 0 0 12.
  AppendValue(datagram, 1, static_cast<uint32_t>(type));
  return datagram;
}

Sample ToDevice(const std::string& name, Bytes bytes) {
  return Sample{name, std::move(bytes), kHostIp, kHostPort, kBroadcastIp, kZrDevicePort};
}

Sample ToHost(const std::string& name, Bytes bytes) {
  return Sample{name, std::move(bytes), kDeviceIp, kZrDevicePort, kHostIp, kHostPort};
}

// Clears the whole member first, since FilledRequest has already put a longer text there whose
// tail would otherwise remain. The result ends in a zero only if the text is shorter than the
// capacity.
void SetText(char* member, size_t capacity, const std::string& text) {
  std::memset(member, 0, capacity);
  std::memcpy(member, text.data(), std::min(capacity, text.size()));
}

}  // namespace

ZrCommRequest FilledRequest(int32_t type, int channels, int channels2) {
  ZrCommRequest request;
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  // Request rows are filled without a null check, unlike channel rows, so In must yield a member
  // for each row whose encoding writes one.
  for (int i = 0; i < count; ++i) FillMember(rows[i], rows[i].In(request), 0);
  // Type and source address are set after the loop, so that no value derived from an id can
  // replace them.
  request.type = type;
  SetText(request.srcAddr, sizeof request.srcAddr, "198.18.0.1");
  for (int key = 0; key < channels; ++key) request.channels[key] = FilledChannel(key);
  // Seeds from 10 upwards keep this map's contents apart from those of channels, as long as that
  // map has no more than ten keys.
  for (int key = 0; key < channels2; ++key) request.channels2[key] = FilledChannel(10 + key);
  // The larger of the two numbers, not their sum: 2 and 1 channels give 2.
  request.channelCount = std::max(channels, channels2);
  return request;
}

Bytes Composed(const ZrCommRequest& request) {
  auto packet = std::make_unique<UDPPacket>();
  if (packet->UDPPacketCompose(request) != kOk) return {};
  return Bytes(packet->Data(), packet->Data() + packet->Length());
}

void AppendChecksum(Bytes& datagram) {
  unsigned char checksum = 0;
  // The magic is left out of the XOR. For Framed(2) the bytes 1 4 0 0 0 2 give 7.
  for (size_t i = kZrMagicSize; i < datagram.size(); ++i) checksum ^= datagram[i];
  AppendField(datagram, kZrChecksumFieldId, {checksum});
}

std::vector<Sample> RequestTypeSamples() {
  std::vector<Sample> samples;
  for (int32_t type = 0; type <= 19; ++type) {
    Bytes datagram = Composed(FilledRequest(type, 2, 1));
    // Composed returns nothing for a type that the library refuses. Framing it by hand keeps the
    // list at 20 samples, with the type as index.
    if (datagram.empty()) {
      datagram = Framed(type);
      AppendChecksum(datagram);
    }
    samples.push_back(ToDevice("type " + std::to_string(type), std::move(datagram)));
  }
  return samples;
}

std::vector<Sample> PresenceSamples() {
  std::vector<Sample> samples;
  for (const Sample& full : RequestTypeSamples()) {
    const Bytes bare = WithoutChecksum(full.bytes);
    samples.push_back(ToDevice(full.name + " without checksum", bare));
    // A set, because channel blocks can repeat an id and one sample per id is enough.
    std::set<unsigned> withBit;
    // Steps from field to field by two header bytes plus the stated length. The condition makes
    // sure that the length byte exists before it is read.
    for (size_t offset = kZrMagicSize; offset + 1 < bare.size(); offset += 2 + bare[offset + 1]) {
      const ZrFieldInfo* row = ZrFindField(bare[offset]);
      if (row != nullptr && row->presenceBit >= 0) withBit.insert(row->id);
    }
    for (unsigned id : withBit) {
      Bytes without = Magic();
      for (size_t offset = kZrMagicSize; offset + 1 < bare.size(); offset += 2 + bare[offset + 1]) {
        // Leaves out every occurrence of the id, since a single one left behind would still set
        // the presence bit.
        if (bare[offset] == id) continue;
        without.insert(without.end(), bare.begin() + offset,
                       bare.begin() + offset + 2 + bare[offset + 1]);
      }
      samples.push_back(
          ToDevice(full.name + " without checksum and field " + std::to_string(id), without));
    }
  }
  return samples;
}

std::vector<Sample> ChannelSamples() {
  std::vector<Sample> samples;
  samples.push_back(ToHost("configuration, three channels", Composed(FilledRequest(3, 3, 0))));
  samples.push_back(
      ToHost("extended configuration, both maps with presets", Composed(FilledRequest(12, 2, 2))));
  ZrCommRequest gaps = FilledRequest(15, 3, 1);
  // Leaves keys 0 and 2 while channelCount stays 3, so the keys are no longer consecutive.
  gaps.channels.erase(1);
  samples.push_back(ToHost("extended configuration, keys 0 and 2", Composed(gaps)));
  return samples;
}

std::vector<Sample> MalformedSamples() {
  std::vector<Sample> samples;
  const Bytes plain = Composed(FilledRequest(2, 0, 0));

  Bytes badChecksum = plain;
  // The last byte is the checksum value, and XOR with a nonzero number is certain to change it.
  badChecksum.back() ^= 0x5A;
  samples.push_back(ToDevice("bad checksum", badChecksum));

  Bytes brokenRule = Framed(2);
  // The checksum added next is correct, so the two-byte length of field 6 is the only irregular
  // thing here.
  AppendField(brokenRule, 6, {1, 0});
  AppendChecksum(brokenRule);
  samples.push_back(ToDevice("broken length rule", brokenRule));

  Bytes longChecksum = Framed(2);
  AppendField(longChecksum, kZrChecksumFieldId, {0, 0});
  samples.push_back(ToDevice("checksum field of length 2", longChecksum));

  Bytes cutField = Framed(6);
  // Field 5 announces 40 bytes, but only six follow.
  cutField.insert(cutField.end(), {5, 40, 'c', 'u', 't', 't', 'e', 'd'});
  samples.push_back(ToDevice("cut field", cutField));

  Bytes cutLengthByte = Framed(6);
  cutLengthByte.push_back(5);
  samples.push_back(ToDevice("cut before the length byte", cutLengthByte));

  Bytes wrongMagic = plain;
  wrongMagic[4] = 'k';
  samples.push_back(ToDevice("wrong magic", wrongMagic));

  samples.push_back(ToDevice("shorter than the magic", Bytes(kZrMagic, kZrMagic + 5)));

  // The old checksum is taken off and a new one added behind the extra fields, so that it covers
  // them and only the ids are unusual.
  Bytes unknownIds = WithoutChecksum(plain);
  AppendField(unknownIds, 22, {1, 2, 3});
  AppendField(unknownIds, 71, {});
  AppendField(unknownIds, 200, {9, 9, 9, 9, 9});
  AppendChecksum(unknownIds);
  samples.push_back(ToDevice("unrecognised ids", unknownIds));

  Bytes unknownCut = plain;
  // Id 90 announces ten bytes and two follow, behind a checksum that is still correct for the
  // bytes before it.
  unknownCut.insert(unknownCut.end(), {90, 10, 1, 2});
  samples.push_back(ToDevice("unrecognised field cut short", unknownCut));

  Bytes afterChecksum = plain;
  AppendField(afterChecksum, 5, Text("late"));
  samples.push_back(ToDevice("field after the checksum", afterChecksum));

  samples.push_back(ToDevice("no checksum, presence complete", WithoutChecksum(plain)));

  Bytes missing = Framed(6);
  AppendField(missing, 4, Bytes(6, 1));
  AppendField(missing, 3, Bytes(6, 2));
  AppendField(missing, 5, Text("partial"));
  samples.push_back(ToDevice("no checksum, fields missing", missing));

  samples.push_back(ToDevice("no checksum, type without presence check",
                             WithoutChecksum(Composed(FilledRequest(12, 1, 0)))));

  Bytes switches = Framed(12);
  // Each round frames a channel block and ends it with field 59, so the value 1 comes twice in a
  // row. Field 23 carries 0x102, 0x101 and 0x101.
  for (uint32_t mapSwitch : {2u, 1u, 1u}) {
    AppendValue(switches, 23, 0x100 + mapSwitch);
    AppendField(switches, 26, Text("name"));
    AppendValue(switches, 25, 0);
    AppendValue(switches, 59, mapSwitch);
  }
  AppendField(switches, 26, Text("again"));
  // Three data bytes here, where the rounds above used four.
  AppendField(switches, 59, {0, 0, 1});
  AppendValue(switches, 25, 0);
  AppendChecksum(switches);
  samples.push_back(ToHost("map switches carrying 2, 1 and 1", switches));

  Bytes presets = Framed(12);
  // Four fields of 250 bytes make 1000. Another 30 would reach 1030, while 24 reach exactly 1024,
  // the size of the member.
  for (unsigned id : {42u, 77u, 78u, 79u}) AppendField(presets, id, Bytes(250, 'a'));
  AppendField(presets, 42, Bytes(30, 'b'));  // would overflow: dropped
  AppendField(presets, 77, Bytes(24, 'c'));  // fills the member exactly
  AppendField(presets, 78, Bytes(1, 'd'));   // nothing fits any more
  AppendValue(presets, 25, 0);
  AppendChecksum(presets);
  samples.push_back(ToHost("preset text overflow", presets));

  Bytes oversize = WithoutChecksum(plain);
  // Runs until the size is above the limit, so the datagram is too long even before its checksum
  // is added.
  while (oversize.size() <= static_cast<size_t>(kZrMaxDatagram)) {
    AppendField(oversize, 200, Bytes(kZrMaxFieldData, 0xEE));
  }
  AppendChecksum(oversize);
  samples.push_back(ToDevice("longer than the decoder accepts", oversize));

  Bytes twoChecksums = badChecksum;
  // The second checksum also covers the first, wrong one, and is itself correct for everything
  // before it.
  AppendChecksum(twoChecksums);
  samples.push_back(ToDevice("two checksum fields, the first wrong", twoChecksums));
  return samples;
}

Sample EveryFieldSample() {
  Bytes datagram = Magic();
  // Both functions have the same signature, so one loop can walk the request table and then the
  // channel table.
  for (auto table : {&ZrRequestFields, &ZrChannelFields}) {
    int count = 0;
    const ZrFieldInfo* rows = table(&count);
    for (int i = 0; i < count; ++i) {
      Bytes data(static_cast<size_t>(rows[i].MaxLength()));
      for (size_t k = 0; k < data.size(); ++k) {
        // Letters go in whatever the field's encoding, starting at a place given by the id: id 5
        // starts with F, and A follows Z.
        data[k] = static_cast<unsigned char>('A' + (rows[i].id + k) % 26);
      }
      AppendField(datagram, rows[i].id, data);
    }
  }
  AppendChecksum(datagram);
  return ToHost("every catalogued field", datagram);
}

std::vector<Sample> DiscoverySamples() {
  ZrCommRequest request;
  request.type = 6;
  SetText(request.field05, sizeof request.field05, "zrcomm");
  SetText(request.srcAddr, sizeof request.srcAddr, "198.18.0.1");

  ZrCommRequest reply;
  reply.type = 6;
  SetText(reply.field05, sizeof reply.field05, "zrcomm");
  SetText(reply.srcAddr, sizeof reply.srcAddr, "198.18.0.2");
  const unsigned char identity[6] = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x02};
  std::memcpy(reply.field14, identity, sizeof identity);
  std::memcpy(reply.field12, identity, sizeof identity);
  // The same address as kDeviceIp and srcAddr, so the reply agrees with the packet that carries
  // it. The netmask below is that of a /15 network.
  const unsigned char address[4] = {198, 18, 0, 2};
  const unsigned char netmask[4] = {255, 254, 0, 0};
  std::memcpy(reply.field07, address, sizeof address);
  std::memcpy(reply.field08, netmask, sizeof netmask);
  reply.field06 = 1;
  SetText(reply.field13, sizeof reply.field13, "camera-2");
  SetText(reply.field31, sizeof reply.field31, "1.4.2");
  reply.field15 = 2;

  return {ToDevice("discovery request", Composed(request)),
          ToHost("discovery reply", Composed(reply))};
}

std::vector<Sample> MutatedSamples() {
  std::vector<Sample> samples;
  const Bytes info = Composed(FilledRequest(6, 0, 0));
  // From the bare magic up to one byte short of the whole, so every sample has lost at least the
  // checksum value.
  for (size_t length = kZrMagicSize; length < info.size(); ++length) {
    samples.push_back(ToDevice("truncated information " + std::to_string(length),
                               Bytes(info.begin(), info.begin() + length)));
  }
  // A fixed linear congruential sequence: the same mutations every run.
  const Bytes config = Composed(FilledRequest(12, 2, 2));
  uint32_t state = 12345;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    // The low bits of such a sequence repeat after very few steps, so the lowest eight are
    // dropped.
    return state >> 8;
  };
  for (int i = 0; i < 300; ++i) {
    Bytes mutated = config;
    // One to four writes per sample. Two may hit the same place or store the value already there,
    // and the checksum is not recomputed.
    for (int k = 0; k < 1 + i % 4; ++k) {
      // The offset starts behind the magic, which therefore stays whole. Since C++17 the right
      // side is evaluated first, so the new value is drawn before the position; drawing them the
      // other way round would change the samples.
      mutated[kZrMagicSize + next() % (mutated.size() - kZrMagicSize)] =
          static_cast<unsigned char>(next());
    }
    samples.push_back(ToHost("mutated configuration " + std::to_string(i), mutated));
  }
  return samples;
}

// Only a failed Open gives false. A sample that PcapWriter skips for its size is not reported.
bool WriteCapture(const std::string& path, const std::vector<Sample>& samples, std::string* error) {
  PcapWriter writer;
  if (!writer.Open(path, error)) return false;
  for (const Sample& s : samples) {
    writer.Write(s.srcIp, s.srcPort, s.dstIp, s.dstPort, s.bytes.data(), s.bytes.size());
  }
  writer.Close();
  return true;
}

}  // namespace zrws
