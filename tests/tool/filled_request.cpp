/*
 * Builds the requests that the codec tests send through the tool, and turns requests into datagram
 * bytes and hex. FilledRequest has FillMembers write the catalogue's members from row id and salt,
 * then overwrites the special cases. Compose returns an empty vector when the library refuses a
 * request, which ComposableTypes uses to find the types it lists.
 */
#include "filled_request.h"

#include <zrcomm/catalogue.h>
#include <zrcomm/udppacket.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zrtest {

namespace {

template <typename Record>
void FillMembers(const ZrFieldInfo* rows, int count, Record& record, int salt) {
  for (int i = 0; i < count; ++i) {
    const ZrFieldInfo& row = rows[i];
    unsigned char* member = row.In(record);
    if (member == nullptr) continue;
    const int seed = row.id + salt;
    switch (row.encoding) {
      case ZrEncoding::kValue:
      case ZrEncoding::kShortValue: {
        // Even seeds give positive values and odd ones negative: 6 gives 6007, 15 gives -15007.
        const int32_t value = (seed % 2 == 0 ? 1 : -1) * (seed * 1000 + 7);
        std::memcpy(member, &value, sizeof value);
        break;
      }
      case ZrEncoding::kFlag:
      case ZrEncoding::kFlag4:
        member[0] = 1;
        break;
      case ZrEncoding::kRaw:
        for (size_t k = 0; k < row.memberSize; ++k) {
          // Seed 14 gives 15, 32, 49 and so on, in steps of 17.
          member[k] = static_cast<unsigned char>(seed + 17 * k + 1);
        }
        break;
      case ZrEncoding::kText:
      case ZrEncoding::kTextCleared:
      case ZrEncoding::kBytes: {
        const std::string text = std::string(row.member) + "-" + std::to_string(seed);
        std::memset(member, 0, row.memberSize);
        // A text longer than the member is cut and then has no terminating zero.
        std::memcpy(member, text.data(), std::min<size_t>(text.size(), row.memberSize));
        break;
      }
      // Rows that share one preset member each write the whole text, so the last row decides it.
      // Four comma-closed items make two full pairs, which leaves no tail.
      case ZrEncoding::kPresetPiece: {
        const std::string presets = "p" + std::to_string(seed) + ",q1,r2,s3,";
        std::memset(member, 0, row.memberSize);
        std::memcpy(member, presets.data(), presets.size());
        break;
      }
      case ZrEncoding::kMapSwitch:
        break;
    }
  }
}

}  // namespace

ZrCommRequest FilledRequest(int32_t type) {
  ZrCommRequest request;
  int count = 0;
  const ZrFieldInfo* rows = ZrRequestFields(&count);
  FillMembers(rows, count, request, 0);
  // Set after the fill, which would overwrite it.
  request.type = type;
  // Cleared first, because strcpy would leave the end of the earlier text behind its terminator.
  std::memset(request.field05, 0, sizeof request.field05);
  std::strcpy(request.field05, kUtf8Text);
  std::memset(request.field13, 0, sizeof request.field13);
  std::strcpy(request.field13, kNotUtf8Text);
  std::memset(request.field35, 0, sizeof request.field35);
  const unsigned char afterZero[] = {'Q', 0, 'R'};
  // memcpy carries the 'R' across, where strcpy would stop at the zero byte.
  std::memcpy(request.field35, afterZero, sizeof afterZero);

  rows = ZrChannelFields(&count);
  // The salts keep the numbers in each channel apart from those of the others and of the request.
  FillMembers(rows, count, request.channels[0], 100);
  FillMembers(rows, count, request.channels[1], 200);
  std::strcpy(request.channels[1].field24, kSecondChannelText);
  FillMembers(rows, count, request.channels2[0], 300);
  request.channelCount = 2;
  return request;
}

std::vector<unsigned char> Compose(const ZrCommRequest& request) {
  auto packet = std::make_unique<UDPPacket>();
  if (packet->UDPPacketCompose(request) != kOk) return {};
  return std::vector<unsigned char>(packet->Data(), packet->Data() + packet->Length());
}

std::string Hex(const unsigned char* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0xF];
  }
  return text;
}

std::vector<int32_t> ComposableTypes() {
  std::vector<int32_t> types;
  for (int32_t type = 0; type <= 32; ++type) {
    ZrCommRequest request;
    request.type = type;
    if (!Compose(request).empty()) types.push_back(type);
  }
  return types;
}

}  // namespace zrtest
