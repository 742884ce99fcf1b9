// The network-setting, information, button-mode and PTZ bodies.
#include <gtest/gtest.h>
#include <zrcomm/udppacket.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_log.h"
#include "datagram_fields.h"
#include "support/log_capture.h"
#include "support/record_members.h"

using codectest::BuilderBytes;
using codectest::Bytes;
using codectest::DataOf;
using codectest::Ids;
using codectest::SplitFields;
using codectest::WireField;

namespace {

using Body = int32_t (UDPPacket::*)(const ZrCommRequest&);

// Runs one body builder on a fresh packet, so the split result holds that body's fields and
// nothing else. The result check is an EXPECT because gtest's ASSERT macros need a function
// returning void; a failing builder is reported and the split still runs. A caller that also needs
// the raw size passes bytes and gets the unsplit body.
std::vector<WireField> BodyFields(Body body, const ZrCommRequest& request, Bytes* bytes = nullptr) {
  UDPPacket packet;
  EXPECT_EQ((packet.*body)(request), kOk);
  const Bytes built = BuilderBytes(packet);
  if (bytes != nullptr) *bytes = built;
  return SplitFields(built);
}

TEST(MessageBodies, SendTheirFieldsInOrder) {
  struct Case {
    const char* name;
    Body body;
    std::vector<unsigned> ids;
    // Each field costs an id byte and a length byte besides its data, and an empty text costs just
    // those two. Button mode is 2 + 4 = 6 bytes and PTZ twice that; the nine network fields spend
    // 18 of their 45 bytes on framing.
    size_t sizeWithEmptyTexts;
  };
  const Case cases[] = {
      {"network setting", &UDPPacket::AppendNetSetting, {6, 7, 8, 9, 10, 11, 12, 13, 38}, 45},
      {"information",
       &UDPPacket::AppendInfo,
       {14, 15, 30, 31, 35, 36, 6, 7, 8, 9, 10, 11, 12, 13, 64, 80},
       109},
      {"button mode", &UDPPacket::AppendButtonMode, {29}, 6},
      {"PTZ", &UDPPacket::AppendPTZ, {27, 28}, 12},
  };
  const ZrCommRequest empty;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes;
    EXPECT_EQ(Ids(BodyFields(c.body, empty, &bytes)), c.ids);
    EXPECT_EQ(bytes.size(), c.sizeWithEmptyTexts);
  }
}

TEST(MessageBodies, EmptyTextsAreFieldsOfLengthZero) {
  const ZrCommRequest empty;
  const auto fields = BodyFields(&UDPPacket::AppendNetSetting, empty);
  EXPECT_EQ(DataOf(fields, 11), Bytes{});
  EXPECT_EQ(DataOf(fields, 13), Bytes{});
}

// A text adds exactly its characters, with no terminating zero. The network body carries only
// fields 11 and 13 of the four and grows by 3 + 2 to 50; the information body also carries 31 and
// 80 and grows by 1 + 3 + 2 + 4 to 119.
TEST(MessageBodies, TextsAddTheirLengths) {
  ZrCommRequest request;
  std::strcpy(request.field11, "abc");
  std::strcpy(request.field13, "de");
  std::strcpy(request.field31, "f");
  std::strcpy(request.field80, "ghij");
  Bytes net;
  Bytes info;
  BodyFields(&UDPPacket::AppendNetSetting, request, &net);
  const auto infoFields = BodyFields(&UDPPacket::AppendInfo, request, &info);
  EXPECT_EQ(net.size(), 45u + 3 + 2);
  EXPECT_EQ(info.size(), 109u + 1 + 3 + 2 + 4);
  EXPECT_EQ(codectest::Text(*DataOf(infoFields, 80)), "ghij");
}

TEST(InfoBody, CarriesTheNetworkFieldsAsTheNetworkBodyDoes) {
  ZrCommRequest request;
  zrtest::FillRequest(request, 9, 40);
  const auto net = BodyFields(&UDPPacket::AppendNetSetting, request);
  const auto info = BodyFields(&UDPPacket::AppendInfo, request);
  ASSERT_EQ(net.size(), 9u);
  ASSERT_EQ(info.size(), 16u);
  // Fields 6 to 13 open the network body and sit at positions 6 to 13 of the information body,
  // behind 14, 15, 30, 31, 35 and 36. Field 38, the ninth network field, has no counterpart there,
  // so the loop ends at eight.
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(net[i].id);
    EXPECT_EQ(info[6 + i].id, net[i].id);
    EXPECT_EQ(info[6 + i].data, net[i].data);
  }
}

TEST(MessageBodies, SendMembersAsStored) {
  ZrCommRequest request;
  request.field06 = 0xFE;  // a flag goes out as its stored byte
  const unsigned char f07[4] = {0x0A, 0x00, 0x00, 0x01};
  std::memcpy(request.field07, f07, sizeof f07);
  const unsigned char f14[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  std::memcpy(request.field14, f14, sizeof f14);
  // Integers go out as four bytes, highest first: 300 is 0x012C and gives 00 00 01 2C, while -2
  // gives FF FF FF FE.
  request.field38 = 300;
  request.field15 = -2;
  std::strcpy(reinterpret_cast<char*>(request.field35), "abc");

  const auto net = BodyFields(&UDPPacket::AppendNetSetting, request);
  const auto info = BodyFields(&UDPPacket::AppendInfo, request);
  EXPECT_EQ(DataOf(net, 6), Bytes{0xFE});
  EXPECT_EQ(DataOf(net, 7), (Bytes{0x0A, 0x00, 0x00, 0x01}));
  EXPECT_EQ(DataOf(net, 38), (Bytes{0x00, 0x00, 0x01, 0x2C}));
  EXPECT_EQ(DataOf(info, 14), Bytes(f14, f14 + 6));
  EXPECT_EQ(DataOf(info, 15), (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
  // Field 35 travels as its whole 32 bytes, so the three letters are followed by 29 zeros instead
  // of being cut at the end of the text.
  Bytes f35(32, 0);
  f35[0] = 'a';
  f35[1] = 'b';
  f35[2] = 'c';
  EXPECT_EQ(DataOf(info, 35), f35);
}

TEST(MessageBodies, ButtonModeAndPTZBytes) {
  ZrCommRequest request;
  request.field29 = 1;
  request.field27 = -1;
  request.field28 = 0x01020304;
  UDPPacket button;
  ASSERT_EQ(button.AppendButtonMode(request), kOk);
  EXPECT_EQ(BuilderBytes(button), (Bytes{0x1D, 0x04, 0x00, 0x00, 0x00, 0x01}));
  UDPPacket ptz;
  ASSERT_EQ(ptz.AppendPTZ(request), kOk);
  EXPECT_EQ(BuilderBytes(ptz),
            (Bytes{0x1B, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x1C, 0x04, 0x01, 0x02, 0x03, 0x04}));
}

// The body stops at the first field that does not fit and logs nothing of
// its own; what fitted stays in the buffer.
TEST(MessageBodies, PassOnTheFirstFailureUnchanged) {
  const ZrCommRequest request;
  UDPPacket packet;
  // Ten free bytes take field 6 (3 bytes), field 7 (6 bytes) and the id of field 8. Its length
  // byte is the first to find no room, hence size 4 in the log.
  const Bytes padding(kZrMaxDatagram - 10, 0xEE);
  ASSERT_EQ(packet.AppendBytes(padding.data(), static_cast<int>(padding.size())), kOk);
  zrtest::LogCapture log;
  EXPECT_EQ(packet.AppendNetSetting(request), kErrPacketSize);
  EXPECT_EQ(codectest::CodecLog(log),
            (std::vector<std::string>{"AppendByte: Out of packet size.",
                                      "AppendDataField: Failed to append size 4."}));
  const Bytes built = BuilderBytes(packet);
  EXPECT_EQ(Bytes(built.begin() + padding.size(), built.end()),
            (Bytes{6, 1, 0, 7, 4, 0, 0, 0, 0, 8}));
}

}  // namespace
