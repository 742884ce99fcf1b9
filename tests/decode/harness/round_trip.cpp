#include "harness/round_trip.h"

#include <cstring>
#include <map>
#include <memory>

#include "support/record_members.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"

namespace zrdecode {
namespace {

size_t TextLength(const unsigned char* member, size_t capacity) {
  return strnlen(reinterpret_cast<const char*>(member), capacity);
}

// A preset text travels as whole pairs of comma-closed items: what follows
// the last pair's second comma is not sent.
size_t WholePairsLength(const unsigned char* member, size_t capacity) {
  const size_t n = TextLength(member, capacity);
  size_t end = 0;
  int commas = 0;
  for (size_t i = 0; i < n; ++i) {
    if (member[i] == ',' && ++commas % 2 == 0) end = i + 1;
  }
  return end;
}

// Stores into `to` (a reset member) what the wire carries of `from`.
void Carry(const ZrFieldInfo& row, const unsigned char* from, unsigned char* to) {
  switch (row.encoding) {
    case ZrEncoding::kValue:
    case ZrEncoding::kShortValue:
    case ZrEncoding::kRaw:
    case ZrEncoding::kBytes:
      std::memcpy(to, from, row.memberSize);
      break;
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      to[0] = from[0] != 0 ? 1 : 0;
      break;
    case ZrEncoding::kText:
    case ZrEncoding::kTextCleared:
      std::memcpy(to, from, TextLength(from, row.memberSize));
      break;
    case ZrEncoding::kPresetPiece:
      std::memcpy(to, from, WholePairsLength(from, row.memberSize));
      break;
    case ZrEncoding::kMapSwitch:
      break;
  }
}

void CarryChannels(const std::map<int32_t, ZrChConf>& from, int32_t channelCount,
                   const std::set<unsigned>& carried, std::map<int32_t, ZrChConf>& to) {
  int count = 0;
  const ZrFieldInfo* rows = ZrChannelFields(&count);
  int32_t next = 0;
  for (auto it = from.lower_bound(0); it != from.end() && it->first < channelCount; ++it) {
    ZrChConf& channel = to[next++];
    for (int i = 0; i < count; ++i) {
      if (rows[i].member != nullptr && carried.count(rows[i].id) != 0) {
        Carry(rows[i], rows[i].In(it->second), rows[i].In(channel));
      }
    }
  }
}

int32_t KeysToCover(const ZrCommRequest& record) {
  int32_t count = 0;
  for (const auto* map : {&record.channels, &record.channels2}) {
    if (!map->empty() && map->rbegin()->first >= count) count = map->rbegin()->first + 1;
  }
  return count;
}

bool AnyPresets(const ZrCommRequest& record) {
  for (const auto* map : {&record.channels, &record.channels2}) {
    for (const auto& entry : *map) {
      if (entry.second.presets[0] != 0) return true;
    }
  }
  return false;
}

}  // namespace

std::set<unsigned> CarriedIds(const unsigned char* datagram, int length) {
  std::set<unsigned> ids;
  for (int offset = kZrMagicSize; offset + 1 < length; offset += 2 + datagram[offset + 1]) {
    ids.insert(datagram[offset]);
  }
  return ids;
}

ZrCommRequest ExpectedDecode(const ZrCommRequest& sent, const std::set<unsigned>& carried) {
  ZrCommRequest expected;
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  for (int i = 0; i < count; ++i) {
    if (carried.count(rows[i].id) != 0) Carry(rows[i], rows[i].In(sent), rows[i].In(expected));
  }
  // Only the configuration bodies send channel blocks, each closed by
  // field 25; only the extended one sends the second map, after the switch.
  if (carried.count(kZrChannelCloseFieldId) != 0) {
    CarryChannels(sent.channels, sent.channelCount, carried, expected.channels);
    if (carried.count(kZrMapSwitchFieldId) != 0) {
      CarryChannels(sent.channels2, sent.channelCount, carried, expected.channels2);
    }
  }
  for (unsigned id : carried) {
    const ZrFieldInfo* row = ZrFindField(id);
    if (row != nullptr && row->presenceBit >= 0) expected.fieldMask |= 1u << row->presenceBit;
  }
  return expected;
}

ReparseOutcome CheckReparse(const unsigned char* data, size_t size) {
  ReparseOutcome outcome;
  const int length =
      size > static_cast<size_t>(kZrMaxDatagram) ? kZrMaxDatagram + 1 : static_cast<int>(size);
  auto first = std::make_unique<UDPUnpacket>();
  if (first->UDPUnpacketParse(data, length) != kOk) return outcome;
  outcome.accepted = true;
  ZrCommRequest decoded;
  if (first->UDPUnpacketGet(decoded) != kOk) {
    outcome.mismatch = "UDPUnpacketGet refused the record of an accepted parse";
    return outcome;
  }

  decoded.channelCount = KeysToCover(decoded);
  auto packet = std::make_unique<UDPPacket>();
  int32_t rc = packet->UDPPacketCompose(decoded);
  // The decoder stores any type; pick a composing one, steered by the input
  // so that every body gets its share.
  for (int32_t step = 0; rc == kErrType && step < 32; ++step) {
    decoded.type = static_cast<int32_t>((size + static_cast<size_t>(step)) % 32);
    rc = packet->UDPPacketCompose(decoded);
  }
  // A decoded record need not fit one datagram: many channels grow when
  // composed in full, and a preset text of long pairs cannot be packed.
  if (rc == kErrPacketSize || (rc == kErrParam && AnyPresets(decoded))) return outcome;
  if (rc != kOk) {
    outcome.mismatch = "composing the decoded record returned " + std::to_string(rc);
    return outcome;
  }

  const std::set<unsigned> carried = CarriedIds(packet->Data(), packet->Length());
  auto second = std::make_unique<UDPUnpacket>();
  rc = second->UDPUnpacketParse(packet->Data(), packet->Length());
  if (rc != kOk) {
    outcome.mismatch = "the re-composed datagram was refused with " + std::to_string(rc);
    return outcome;
  }
  ZrCommRequest again;
  second->UDPUnpacketGet(again);
  outcome.mismatch = zrtest::FirstDifference(ExpectedDecode(decoded, carried), again);
  if (!outcome.mismatch.empty()) return outcome;

  // The second record holds nothing that the wire loses: one more cycle
  // gives it back unchanged. (The datagrams may differ: a preset text
  // without a whole pair is sent as four empty preset fields, and decodes
  // as an empty text, which sends none.)
  ZrCommRequest resent = again;
  resent.channelCount = decoded.channelCount;
  rc = packet->UDPPacketCompose(resent);
  if (rc != kOk) {
    outcome.mismatch = "composing the re-decoded record returned " + std::to_string(rc);
    return outcome;
  }
  rc = second->UDPUnpacketParse(packet->Data(), packet->Length());
  ZrCommRequest third;
  if (rc != kOk || second->UDPUnpacketGet(third) != kOk) {
    outcome.mismatch = "the third datagram was refused with " + std::to_string(rc);
    return outcome;
  }
  outcome.mismatch = zrtest::FirstDifference(again, third);
  if (!outcome.mismatch.empty()) {
    outcome.mismatch = "another cycle changed the record: " + outcome.mismatch;
    return outcome;
  }
  outcome.recomposed = true;
  return outcome;
}

}  // namespace zrdecode
