// Writes the Wireshark dissector: copies the hand-written Lua logic and puts
// in place of its marker line the tables that describe the protocol, all of
// them read from libzrcomm itself, so that the dissector and the library
// cannot drift apart:
//   - the framing constants, from the public headers, and the zrcomm tool's
//     default receiving port, from the tool's own header;
//   - one row per catalogued field, from ZrRequestFields and ZrChannelFields;
//   - the body that each request type selects, found by composing a request
//     of every type and matching what follows the header against what each
//     body operation appends on its own;
//   - the presence bits that the decoder requires of a datagram without a
//     checksum field, found by parsing datagrams that lack one bit's fields.
//
// Usage: zrcomm_dissector_gen TEMPLATE OUTPUT
#include <syslog.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "roles.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"
#include "zrcomm/zrcomm.h"

namespace {

constexpr const char* kMarker = "-- @GENERATED_TABLES@";

// Request types tried when finding bodies and presence checks: the library
// knows a few small types, and the range reaches far enough past them to
// show that the types beyond have neither.
constexpr int32_t kFirstProbedType = -256;
constexpr int32_t kLastProbedType = 1023;

using Bytes = std::vector<unsigned char>;

// The Lua name of an encoding, which the dissector's logic switches on.
const char* LuaEncoding(ZrEncoding encoding) {
  switch (encoding) {
    case ZrEncoding::kValue:
      return "value";
    case ZrEncoding::kShortValue:
      return "short_value";
    case ZrEncoding::kRaw:
      return "raw";
    case ZrEncoding::kFlag:
      return "flag";
    case ZrEncoding::kFlag4:
      return "flag4";
    case ZrEncoding::kText:
      return "text";
    case ZrEncoding::kTextCleared:
      return "text_cleared";
    case ZrEncoding::kBytes:
      return "bytes";
    case ZrEncoding::kPresetPiece:
      return "preset_piece";
    case ZrEncoding::kMapSwitch:
      return "map_switch";
  }
  return nullptr;
}

constexpr ZrEncoding kAllEncodings[] = {
    ZrEncoding::kValue,       ZrEncoding::kShortValue, ZrEncoding::kRaw,         ZrEncoding::kFlag,
    ZrEncoding::kFlag4,       ZrEncoding::kText,       ZrEncoding::kTextCleared, ZrEncoding::kBytes,
    ZrEncoding::kPresetPiece, ZrEncoding::kMapSwitch,
};

constexpr std::pair<ZrCommResult, const char*> kResultNames[] = {
    {kOk, "kOk"},
    {kErrParam, "kErrParam"},
    {kErrPacketSize, "kErrPacketSize"},
    {kErrType, "kErrType"},
    {kErrState, "kErrState"},
    {kErrField, "kErrField"},
    {kErrNotParsed, "kErrNotParsed"},
    {kErrChecksum, "kErrChecksum"},
};

using BodyOperation = int32_t (UDPPacket::*)(const ZrCommRequest&);
struct Body {
  BodyOperation append;
  const char* label;
};
constexpr Body kBodies[] = {
    {&UDPPacket::AppendNetSetting, "network settings"},
    {&UDPPacket::AppendInfo, "information"},
    {&UDPPacket::AppendButtonMode, "button mode"},
    {&UDPPacket::AppendPTZ, "PTZ"},
    {&UDPPacket::AppendConfig, "configuration"},
    {&UDPPacket::AppendConfigZrHD, "extended configuration"},
};
constexpr const char* kNoBodyLabel = "header only";

std::vector<ZrFieldInfo> AllRows() {
  std::vector<ZrFieldInfo> rows;
  for (auto table : {&ZrRequestFields, &ZrChannelFields}) {
    int count = 0;
    const ZrFieldInfo* first = table(&count);
    rows.insert(rows.end(), first, first + count);
  }
  return rows;
}

const ZrFieldInfo* TypeRow() {
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  for (int i = 0; i < count; ++i) {
    if (rows[i].member != nullptr && std::string(rows[i].member) == "type") return &rows[i];
  }
  return nullptr;
}

Bytes Contents(const UDPPacket& packet) {
  return Bytes(packet.Data(), packet.Data() + packet.Length());
}

bool EndsWith(const Bytes& whole, size_t trailerSize, const Bytes& part) {
  return whole.size() >= part.size() + trailerSize &&
         std::equal(part.begin(), part.end(), whole.end() - trailerSize - part.size());
}

struct Layouts {
  std::map<int32_t, std::string> bodies;  // types that compose
  int checksumLength = -1;
};

// Throws std::runtime_error when a composed datagram cannot be explained as
// one header followed by one body and the checksum field.
Layouts FindLayouts() {
  Layouts found;
  auto packet = std::make_unique<UDPPacket>();
  auto body = std::make_unique<UDPPacket>();
  auto request = std::make_unique<ZrCommRequest>();
  size_t headerSize = 0;
  for (int32_t type = kFirstProbedType; type <= kLastProbedType; ++type) {
    request->type = type;
    if (packet->UDPPacketCompose(*request) != kOk) continue;
    const Bytes datagram = Contents(*packet);
    // The checksum field closes every datagram: its id, its length, its data.
    const size_t trailer = 2 + datagram[datagram.size() - 2];
    if (datagram[datagram.size() - trailer] != kZrChecksumFieldId) {
      throw std::runtime_error("a composed datagram does not end with the checksum field");
    }
    found.checksumLength = datagram[datagram.size() - 2];

    std::string label = kNoBodyLabel;
    size_t bodySize = 0;
    for (const Body& candidate : kBodies) {
      body->Reset();
      if ((body.get()->*candidate.append)(*request) != kOk) continue;
      const Bytes appended = Contents(*body);
      if (appended.size() > bodySize && EndsWith(datagram, trailer, appended)) {
        label = candidate.label;
        bodySize = appended.size();
      }
    }
    const size_t header = datagram.size() - trailer - bodySize;
    if (headerSize != 0 && header != headerSize) {
      throw std::runtime_error("cannot tell the body of request type " + std::to_string(type));
    }
    headerSize = header;
    found.bodies[type] = label;
  }
  if (found.bodies.empty()) throw std::runtime_error("no request type composes");
  return found;
}

// A datagram without checksum field that carries the given type and, at
// their shortest accepted length, the fields of every presence bit but one.
Bytes DatagramWithoutBit(const ZrFieldInfo& typeRow, int32_t type, int missingBit) {
  auto packet = std::make_unique<UDPPacket>();
  const unsigned char zeros[kZrMaxFieldData] = {};
  packet->AppendBytes(kZrMagic, kZrMagicSize);
  packet->AppendValField(typeRow.id, static_cast<unsigned>(type));
  for (const ZrFieldInfo& row : AllRows()) {
    if (row.presenceBit < 0 || row.id == typeRow.id || row.presenceBit == missingBit) continue;
    packet->AppendDataField(row.id, zeros, row.MinLength());
  }
  return Contents(*packet);
}

int32_t Parse(const Bytes& datagram) {
  auto parser = std::make_unique<UDPUnpacket>();
  return parser->UDPUnpacketParse(datagram.data(), static_cast<int>(datagram.size()));
}

// For each type that has a presence check, the bits it requires. The type
// field's own bit is always set when the type is not 0, so it is not probed.
std::map<int32_t, uint32_t> FindRequiredMasks(const ZrFieldInfo& typeRow) {
  uint32_t probedBits = 0;
  for (const ZrFieldInfo& row : AllRows()) {
    if (row.presenceBit >= 0 && row.id != typeRow.id) probedBits |= 1u << row.presenceBit;
  }
  std::map<int32_t, uint32_t> masks;
  for (int32_t type = kFirstProbedType; type <= kLastProbedType; ++type) {
    if (Parse(DatagramWithoutBit(typeRow, type, -1)) != kOk) continue;
    uint32_t required = 1u << typeRow.presenceBit;
    for (int bit = 0; bit < 32; ++bit) {
      if ((probedBits & (1u << bit)) == 0) continue;
      if (Parse(DatagramWithoutBit(typeRow, type, bit)) != kOk) required |= 1u << bit;
    }
    masks[type] = required;
  }
  return masks;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

void WriteConstants(std::ostream& out, const ZrFieldInfo& typeRow, const Layouts& layouts) {
  out << "-- Framing and cursor constants of libzrcomm " << ZRCOMM_VERSION << ".\n";
  out << "local MAGIC = \"";
  for (unsigned char byte : kZrMagic) out << '\\' << static_cast<unsigned>(byte);
  out << "\"\n";
  out << "local MAGIC_SIZE = " << kZrMagicSize << "\n";
  out << "local MAX_DATAGRAM = " << kZrMaxDatagram << "\n";
  out << "local DEVICE_PORT = " << kZrDevicePort << "\n";
  out << "local DEFAULT_TOOL_PORT = " << zrtool::kDefaultReceivePort << "\n";
  out << "local TYPE_FIELD_ID = " << unsigned{typeRow.id} << "\n";
  out << "local CHECKSUM_FIELD_ID = " << kZrChecksumFieldId << "\n";
  out << "local CHECKSUM_LENGTH = " << layouts.checksumLength << "\n";
  out << "local CHANNEL_CLOSE_FIELD_ID = " << kZrChannelCloseFieldId << "\n";
  out << "local MAP_SWITCH_FIELD_ID = " << kZrMapSwitchFieldId << "\n";
  out << "local MAP_SWITCH_VALUE = " << kZrMapSwitchValue << "\n\n";

  out << "-- Display names of the encodings.\n";
  out << "local ENCODING_NAMES = {\n";
  for (ZrEncoding encoding : kAllEncodings) {
    out << "  " << LuaEncoding(encoding) << " = " << Quoted(ZrEncodingName(encoding)) << ",\n";
  }
  out << "}\n\n";

  out << "-- The decoder's result codes.\n";
  out << "local RESULT = {\n";
  for (const auto& [code, name] : kResultNames) out << "  " << name << " = " << code << ",\n";
  out << "}\n\n";
}

void WriteFieldRows(std::ostream& out, const char* title, const ZrFieldInfo* rows, int count) {
  out << "  -- " << title << "\n";
  for (int i = 0; i < count; ++i) {
    const ZrFieldInfo& row = rows[i];
    out << "  [" << unsigned{row.id}
        << "] = { scope = " << Quoted(row.scope == ZrFieldScope::kRequest ? "request" : "channel");
    if (row.member != nullptr) out << ", member = " << Quoted(row.member);
    out << ", encoding = " << Quoted(LuaEncoding(row.encoding)) << ", min = " << row.MinLength()
        << ", max = " << row.MaxLength() << ", size = " << row.memberSize;
    if (row.presenceBit >= 0) out << ", bit = " << int{row.presenceBit};
    out << " },\n";
  }
}

void WriteFields(std::ostream& out) {
  out << "-- One row per catalogued field id: the scope it belongs to, the member it\n"
         "-- fills, its encoding, its length rule (min to max data bytes), the size\n"
         "-- of its member and the presence bit it sets in fieldMask, if any.\n";
  out << "local FIELDS = {\n";
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  WriteFieldRows(out, "request-level fields", rows, count);
  rows = ZrChannelFields(&count);
  WriteFieldRows(out, "channel fields", rows, count);
  out << "}\n\n";
}

void WriteLayouts(std::ostream& out, const Layouts& layouts,
                  const std::map<int32_t, uint32_t>& masks) {
  out << "-- The body that each request type selects; types without a row have no\n"
         "-- datagram layout.\n";
  out << "local BODIES = {\n";
  for (const auto& [type, label] : layouts.bodies) {
    out << "  [" << type << "] = " << Quoted(label) << ",\n";
  }
  out << "}\n\n";
  out << "-- The presence bits that a datagram without checksum field must carry, by\n"
         "-- request type; the decoder refuses types without a row (kErrState).\n";
  out << "local REQUIRED_MASKS = {\n";
  for (const auto& [type, mask] : masks) out << "  [" << type << "] = " << Hex32(mask) << ",\n";
  out << "}\n";
}

std::string Tables() {
  const ZrFieldInfo* typeRow = TypeRow();
  if (typeRow == nullptr || typeRow->presenceBit < 0) {
    throw std::runtime_error("the catalogue has no type field with a presence bit");
  }
  const Layouts layouts = FindLayouts();
  const std::map<int32_t, uint32_t> masks = FindRequiredMasks(*typeRow);
  std::ostringstream out;
  out << "-- BEGIN generated by zrcomm_dissector_gen from libzrcomm; do not edit.\n\n";
  WriteConstants(out, *typeRow, layouts);
  WriteFields(out);
  WriteLayouts(out, layouts, masks);
  out << "\n-- END generated";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " TEMPLATE OUTPUT\n";
    return 2;
  }
  // The probes make the decoder refuse datagrams on purpose; their log
  // lines would only fill the system log of whoever builds.
  setlogmask(LOG_UPTO(LOG_CRIT));

  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << argv[0] << ": cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string tables;
  try {
    tables = Tables();
  } catch (const std::exception& e) {
    std::cerr << argv[0] << ": " << e.what() << "\n";
    return 1;
  }

  std::ostringstream text;
  bool replaced = false;
  for (std::string line; std::getline(in, line);) {
    if (!replaced && line == kMarker) {
      text << tables << "\n";
      replaced = true;
    } else {
      text << line << "\n";
    }
  }
  if (!replaced) {
    std::cerr << argv[0] << ": " << argv[1] << " has no line " << kMarker << "\n";
    return 1;
  }
  // Written whole at the end, so that a failure never leaves half a script.
  const std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temporary);
    out << text.str();
    if (!out.flush()) {
      std::cerr << argv[0] << ": cannot write " << temporary << "\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::cerr << argv[0] << ": cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
