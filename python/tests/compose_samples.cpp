// Composes one datagram of every request type with the C++ library, from
// records whose every member is filled by a pattern of its field id, and
// prints "TYPE HEX" lines. test_codec.py fills the same pattern in Python
// and compares the bytes both ways.
#include <zrcomm/catalogue.h>
#include <zrcomm/datagram.h>
#include <zrcomm/layouts.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The pattern, one rule per encoding; `salt` tells channels apart.
void Fill(const ZrFieldInfo& row, unsigned char* member, unsigned salt) {
  switch (row.encoding) {
    case ZrEncoding::kValue:
    case ZrEncoding::kShortValue: {
      const int32_t value = static_cast<int32_t>(row.id * 2654435761u + salt);
      std::memcpy(member, &value, sizeof value);
      break;
    }
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      member[0] = 1;
      break;
    case ZrEncoding::kRaw:
      for (unsigned i = 0; i < row.memberSize; ++i) member[i] = (row.id * 7 + i + salt) & 0xff;
      break;
    case ZrEncoding::kPresetPiece:
      std::snprintf(reinterpret_cast<char*>(member), row.memberSize, "p%u,q%u,", salt, salt);
      break;
    case ZrEncoding::kMapSwitch:
      break;
    default:
      std::snprintf(reinterpret_cast<char*>(member), row.memberSize, "t%u-%u", row.id, salt);
      break;
  }
}

void FillChannel(ZrChConf& channel, unsigned salt) {
  int count = 0;
  const ZrFieldInfo* rows = ZrChannelFields(&count);
  for (int i = 0; i < count; ++i) {
    if (rows[i].member != nullptr) Fill(rows[i], rows[i].In(channel), salt);
  }
}

}  // namespace

int main() {
  int layoutCount = 0;
  const ZrLayout* layouts = ZrLayouts(&layoutCount);
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  for (int l = 0; l < layoutCount; ++l) {
    ZrCommRequest record;
    for (int i = 0; i < count; ++i) Fill(rows[i], rows[i].In(record), 0);
    record.type = layouts[l].type;
    if (layouts[l].channelBlock != nullptr) {
      // Keys 0 and 2 of three: an absent key sends nothing.
      FillChannel(record.channels[0], 1);
      FillChannel(record.channels[2], 3);
      if (layouts[l].secondMap) FillChannel(record.channels2[1], 2);
      record.channelCount = 3;
    }
    std::vector<unsigned char> datagram;
    const ZrStatus composed = ZrComposeDatagram(record, &datagram);
    if (!composed) {
      std::fprintf(stderr, "type %d: %s\n", record.type, composed.reason.c_str());
      return 1;
    }
    std::printf("%d ", record.type);
    for (unsigned char byte : datagram) std::printf("%02x", byte);
    std::printf("\n");
  }
  return 0;
}
