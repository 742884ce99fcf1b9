// Writes the Wireshark dissector: copies the hand-written Lua logic and puts
// in place of its marker line the tables that describe the protocol, all of
// them read from libzrcomm itself, so that the dissector and the library
// cannot drift apart:
//   - the framing constants, from the public headers, and the host's
//     reply port and the members with a role, from the discovery layer's
//     roles (zrcomm/roles.h);
//   - one row per catalogued field, from ZrRequestFields and ZrChannelFields;
//   - which members are addresses (typed IPv4) and identities (typed
//     Ethernet), from the tool's table of readable forms;
//   - the body that each request type selects and the presence bits that
//     the decoder requires of a datagram without a checksum field, from the
//     layout table (ZrLayouts) that the codec itself composes and checks by.
//
// Usage: zrcomm_dissector_gen TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "zrcomm/catalogue.h"
#include "zrcomm/layouts.h"
#include "zrcomm/roles.h"
#include "zrcomm/udppacket.h"
#include "zrcomm/zrcomm.h"

#include <zrcomm/member_forms.h>

namespace {

constexpr const char* kMarker = "-- @GENERATED_TABLES@";

// The checksum field carries the XOR of the bytes before it: one byte.
constexpr int kChecksumLength = 1;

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

constexpr ZrCommResult kResults[] = {kOk,       kErrParam, kErrPacketSize, kErrType,
                                     kErrState, kErrField, kErrNotParsed,  kErrChecksum};

const ZrFieldInfo* TypeRow() {
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  for (int i = 0; i < count; ++i) {
    if (rows[i].member != nullptr && std::string(rows[i].member) == "type") return &rows[i];
  }
  return nullptr;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

void WriteConstants(std::ostream& out, const ZrFieldInfo& typeRow) {
  out << "-- Framing and cursor constants of libzrcomm " << ZRCOMM_VERSION << ".\n";
  out << "local MAGIC = \"";
  for (unsigned char byte : kZrMagic) out << '\\' << static_cast<unsigned>(byte);
  out << "\"\n";
  out << "local MAGIC_SIZE = " << kZrMagicSize << "\n";
  out << "local MAX_DATAGRAM = " << kZrMaxDatagram << "\n";
  out << "local DEVICE_PORT = " << kZrDevicePort << "\n";
  out << "local DEFAULT_TOOL_PORT = " << kZrHostPort << "\n";
  out << "local TYPE_FIELD_ID = " << unsigned{typeRow.id} << "\n";
  // The members by which the Info column names a device, as the tool uses them.
  out << "local IDENTITY_FIELD_ID = " << kZrIdentityFieldId << "\n";
  out << "local ADDRESSEE_FIELD_ID = " << kZrAddresseeFieldId << "\n";
  out << "local NAME_FIELD_ID = " << kZrNameFieldId << "\n";
  out << "local CHECKSUM_FIELD_ID = " << kZrChecksumFieldId << "\n";
  out << "local CHECKSUM_LENGTH = " << kChecksumLength << "\n";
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
  for (ZrCommResult code : kResults) out << "  " << ZrResultName(code) << " = " << code << ",\n";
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
    // The members that read as addresses and identities, as the tool reads them.
    const ZrMemberForm form = ZrReadableForm(row);
    if (form == ZrMemberForm::kIPv4) out << ", form = \"ipv4\"";
    if (form == ZrMemberForm::kIdentity) out << ", form = \"identity\"";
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

void WriteLayouts(std::ostream& out) {
  int count = 0;
  const ZrLayout* layouts = ZrLayouts(&count);
  out << "-- The body that each request type selects; types without a row have no\n"
         "-- datagram layout.\n";
  out << "local BODIES = {\n";
  for (int i = 0; i < count; ++i) {
    out << "  [" << layouts[i].type << "] = " << Quoted(layouts[i].name) << ",\n";
  }
  out << "}\n\n";
  out << "-- The presence bits that a datagram without checksum field must carry, by\n"
         "-- request type; the decoder refuses types without a row (kErrState).\n";
  out << "local REQUIRED_MASKS = {\n";
  for (int i = 0; i < count; ++i) {
    if (!layouts[i].presenceChecked) continue;
    out << "  [" << layouts[i].type << "] = " << Hex32(layouts[i].requiredBits) << ",\n";
  }
  out << "}\n";
}

std::string Tables() {
  const ZrFieldInfo* typeRow = TypeRow();
  if (typeRow == nullptr) throw std::runtime_error("the catalogue has no type field");
  std::ostringstream out;
  out << "-- BEGIN generated by zrcomm_dissector_gen from libzrcomm; do not edit.\n\n";
  WriteConstants(out, *typeRow);
  WriteFields(out);
  WriteLayouts(out);
  out << "\n-- END generated";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " TEMPLATE OUTPUT\n";
    return 2;
  }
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
