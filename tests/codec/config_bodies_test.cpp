// The configuration bodies: their request parts, the channel blocks that
// channelCount selects, the map switch between the two maps, and failures.
#include <gtest/gtest.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/udppacket.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codec_log.h"
#include "datagram_fields.h"
#include "support/log_capture.h"
#include "support/record_members.h"

using codectest::BigEndian;
using codectest::BuilderBytes;
using codectest::Bytes;
using codectest::CodecLog;
using codectest::DataOf;
using codectest::Ids;
using codectest::SplitFields;
using codectest::WireField;
using Ids_t = std::vector<unsigned>;

namespace {

using Body = int32_t (UDPPacket::*)(const ZrCommRequest&);

// The order in these lists is the order on the wire, and the tests compare it exactly. The ten
// fields here take 20 bytes for ids and lengths, which leaves 26 of the 46 bytes for data.
const Ids_t kConfigRequestIds = {16, 17, 18, 19, 20, 21, 37, 38, 54, 40};
// With empty texts a block is 22 bytes: 12 for six ids and lengths, 4 each for fields 23 and 25,
// and 1 each for fields 33 and 39. Fields 26 and 24 then add no data.
const Ids_t kBasicBlockIds = {23, 33, 39, 26, 24, 25};
const Ids_t kExtendedRequestIds = {16, 17, 18, 19, 20, 21, 37, 38, 49, 58, 54, 69, 75,
                                   40, 41, 66, 55, 56, 62, 57, 70, 60, 63, 68, 74};
// Opens with 23 and closes with 25, like the basic block. The 19 ids and lengths take 38 of its 84
// bytes when the texts are empty.
const Ids_t kExtendedBlockIds = {23, 33, 39, 26, 24, 43, 44, 48, 45, 65,
                                 46, 47, 51, 53, 52, 76, 73, 72, 25};
// Kept out of the block list because these fields depend on the preset text: a channel with empty
// presets sends none of them.
const Ids_t kPresetIds = {42, 77, 78, 79};
// Field 59 with four data bytes holding the value 1, six bytes in all.
const Bytes kMapSwitch = {0x3B, 0x04, 0x00, 0x00, 0x00, 0x01};

Ids_t Concat(std::initializer_list<Ids_t> parts) {
  Ids_t all;
  for (const Ids_t& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Each call uses a new builder and no header, so offsets in the result count from the first byte
// of the body.
Bytes BodyBytes(Body body, const ZrCommRequest& request) {
  UDPPacket packet;
  EXPECT_EQ((packet.*body)(request), kOk);
  return BuilderBytes(packet);
}

void AddDefaultChannels(std::map<int32_t, ZrChConf>& channels, int count) {
  // Indexing a missing key makes the map insert a default channel, which is the whole purpose of
  // this statement.
  for (int key = 0; key < count; ++key) channels[key];
}

TEST(ConfigBodies, SizesWithEmptyTexts) {
  struct Case {
    int first;   // channels under keys 0 .. first-1 of channels
    int second;  // and of channels2
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{3, 2}, Case{0, 2}}) {
    SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.second));
    ZrCommRequest request;
    AddDefaultChannels(request.channels, c.first);
    AddDefaultChannels(request.channels2, c.second);
    // The larger of the two counts keeps all keys of both maps below channelCount, so none drops
    // out of the size.
    request.channelCount = std::max(c.first, c.second);
    // For 3 and 2 channels the basic body is 46 + 66 = 112 bytes, as the second map does not count
    // there. The extended one is 104 + 252 + 6 + 168 = 530, where the 6 is the map switch, present
    // even with no channels at all.
    EXPECT_EQ(BodyBytes(&UDPPacket::AppendConfig, request).size(), 46u + 22u * c.first);
    EXPECT_EQ(BodyBytes(&UDPPacket::AppendConfigZrHD, request).size(),
              104u + 84u * c.first + 6u + 84u * c.second);
  }
}

TEST(ConfigBodies, FieldOrder) {
  ZrCommRequest request;
  request.channels[0];
  std::strcpy(request.channels[0].presets, "1,a,2,b,");
  request.channels2[0];
  request.channelCount = 1;

  EXPECT_EQ(Ids(SplitFields(BodyBytes(&UDPPacket::AppendConfig, request))),
            Concat({kConfigRequestIds, kBasicBlockIds}));

  // The preset fields come right after field 24, the fifth id of the block, so the list is cut
  // there to slot them in. The channel of the second map has no presets and keeps the plain block.
  const Ids_t firstBlock(kExtendedBlockIds.begin(), kExtendedBlockIds.begin() + 5);
  const Ids_t restOfBlock(kExtendedBlockIds.begin() + 5, kExtendedBlockIds.end());
  EXPECT_EQ(
      Ids(SplitFields(BodyBytes(&UDPPacket::AppendConfigZrHD, request))),
      Concat({kExtendedRequestIds, firstBlock, kPresetIds, restOfBlock, {59}, kExtendedBlockIds}));
}

TEST(ConfigBodies, LargestBlocks) {
  ZrCommRequest request;
  ZrChConf& channel = request.channels[0];
  zrtest::FillChannel(channel, 5, 255);
  std::string presets;
  // One pair is 2 + 124 + 1 = 127 characters, and eight make 1016. The four preset fields can
  // carry 4 x 255 = 1020 at the most, so this text all but fills them.
  for (int pair = 0; pair < 8; ++pair) presets += "k," + std::string(124, 'p') + ",";
  ASSERT_EQ(presets.size(), 4u * 254);
  std::strcpy(channel.presets, presets.c_str());
  request.channelCount = 1;

  // Taking off the fixed request part, and for the extended body the map switch too, leaves the
  // size of the single block.
  EXPECT_EQ(BodyBytes(&UDPPacket::AppendConfig, request).size() - 46, 405u);
  EXPECT_EQ(BodyBytes(&UDPPacket::AppendConfigZrHD, request).size() - 104 - 6, 1874u);
}

// The field 23 values of the channels sent before and after the map switch.
struct SentChannels {
  std::vector<int32_t> first;
  std::vector<int32_t> second;
  bool operator==(const SentChannels& o) const { return first == o.first && second == o.second; }
};

// Field 59 is the only mark between the maps; the channel blocks themselves do not say which map
// they came from. A body without it puts everything into first.
SentChannels Sent(const std::vector<WireField>& fields) {
  SentChannels sent;
  bool switched = false;
  for (const WireField& field : fields) {
    if (field.id == 59) switched = true;
    if (field.id != 23) continue;
    EXPECT_EQ(field.data.size(), 4u);
    // The expectation above only records the failure, so this skip is what keeps the indexing
    // below within the data.
    if (field.data.size() != 4) continue;
    // The bytes are widened to uint32_t before shifting; as int, a first byte of 0x80 or more
    // shifted by 24 would not fit.
    const int32_t value =
        static_cast<int32_t>((uint32_t{field.data[0]} << 24) | (uint32_t{field.data[1]} << 16) |
                             (uint32_t{field.data[2]} << 8) | uint32_t{field.data[3]});
    (switched ? sent.second : sent.first).push_back(value);
  }
  return sent;
}

// channelCount is a limit on keys, not a number of channels: a channel goes out when its key is at
// least 0 and below the count. With keys 0, 2 and 5 and a count of 3, keys 0 and 2 are sent and 5
// is not, although only two channels went out.
TEST(ConfigBodies, ChannelCountSelectsTheKeysOfBothMaps) {
  struct Case {
    const char* name;
    std::vector<int32_t> firstKeys;
    std::vector<int32_t> secondKeys;
    int32_t channelCount;
    SentChannels extended;  // field 23 carries 100 + key, or 200 + key in channels2
  };
  const Case cases[] = {
      {"gaps are passed over", {0, 2, 5}, {}, 3, {{100, 102}, {}}},
      {"one count limits both maps", {0, 1}, {1, 3}, 2, {{100, 101}, {201}}},
      {"negative keys are never sent", {-1, 0}, {-5, 0}, 1, {{100}, {200}}},
      {"count 0", {0, 1}, {0, 1}, 0, {{}, {}}},
      {"count -1", {0, 1}, {0, 1}, -1, {{}, {}}},
      {"the key channelCount is not sent", {4}, {4}, 4, {{}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZrCommRequest request;
    // The offsets 100 and 200 tell the maps apart, so a channel sent from the wrong map shows in
    // its value and not just in its position.
    for (int32_t key : c.firstKeys) request.channels[key].field23 = 100 + key;
    for (int32_t key : c.secondKeys) request.channels2[key].field23 = 200 + key;
    request.channelCount = c.channelCount;

    const SentChannels basic = Sent(SplitFields(BodyBytes(&UDPPacket::AppendConfig, request)));
    // The basic body applies the same key rule to the first map and sends nothing from the second,
    // whatever that one holds.
    EXPECT_EQ(basic, (SentChannels{c.extended.first, {}}));
    EXPECT_EQ(Sent(SplitFields(BodyBytes(&UDPPacket::AppendConfigZrHD, request))), c.extended);
  }
}

TEST(ExtendedConfigBody, MapSwitchFollowsField74WhenNoChannelIsSent) {
  // None of these counts selects a channel: key 3 is not below 3, and key -1 in the second map is
  // negative. The body is thus 104 + 6 bytes, and its last 12 are field 74 and the map switch.
  for (const int32_t channelCount : {-1, 0, 3}) {
    SCOPED_TRACE(channelCount);
    ZrCommRequest request;
    request.channels[3];
    request.channels2[-1];
    request.channelCount = channelCount;
    request.field74 = 0x7F;
    const Bytes body = BodyBytes(&UDPPacket::AppendConfigZrHD, request);
    ASSERT_EQ(body.size(), 110u);
    const Bytes tail(body.end() - 12, body.end());
    EXPECT_EQ(tail,
              (Bytes{0x4A, 0x04, 0x00, 0x00, 0x00, 0x7F, 0x3B, 0x04, 0x00, 0x00, 0x00, 0x01}));
  }
}

TEST(ExtendedConfigBody, MapSwitchSitsBetweenTheMaps) {
  ZrCommRequest request;
  request.channels[0].field23 = 7;
  request.channels2[0].field23 = 8;
  request.channelCount = 1;
  const Bytes body = BodyBytes(&UDPPacket::AppendConfigZrHD, request);
  ASSERT_EQ(body.size(), 104u + 84 + 6 + 84);
  // The switch starts at offset 188, after the request part and the one block of the first map.
  EXPECT_EQ(Bytes(body.begin() + 104 + 84, body.begin() + 104 + 84 + 6), kMapSwitch);
}

TEST(ConfigRequest, NeverSendsTheSecondMap) {
  ZrCommRequest request;
  zrtest::FillRequest(request, 2, 30);
  zrtest::AddChannels(request.channels, {0, 1}, 20, 30);
  request.channelCount = 2;
  request.type = 3;
  // The copy differs from the original in channels2 alone, so equal datagrams show that the second
  // map leaves no trace, not even in the checksum.
  ZrCommRequest withSecondMap = request;
  zrtest::AddChannels(withSecondMap.channels2, {0, 1}, 60, 30);

  UDPPacket plain;
  UDPPacket second;
  ASSERT_EQ(plain.UDPPacketCompose(request), kOk);
  ASSERT_EQ(second.UDPPacketCompose(withSecondMap), kOk);
  const Bytes datagram = codectest::Datagram(second);
  EXPECT_EQ(datagram, codectest::Datagram(plain));
  const Ids_t ids = Ids(codectest::DatagramFields(datagram));
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 59u), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 23u), 2);
}

TEST(ConfigBodies, ChannelMembersOnTheWire) {
  ZrCommRequest request;
  // A single channel in the first map and none in the second: DataOf returns the first match,
  // which is then this channel's field.
  ZrChConf& channel = request.channels[0];
  channel.field23 = 0x01020304;
  channel.field33 = 7;
  channel.field45 = 1;
  channel.field73 = 0x80;
  channel.field25 = -1;
  channel.field72 = 9;
  std::strcpy(channel.field26, "name");
  request.channelCount = 1;
  const unsigned char f16[4] = {0xC0, 0x00, 0x02, 0x01};
  std::memcpy(request.field16, f16, sizeof f16);
  request.field55 = 0x12;

  const auto fields = SplitFields(BodyBytes(&UDPPacket::AppendConfigZrHD, request));
  EXPECT_EQ(DataOf(fields, 16), Bytes(f16, f16 + 4));
  EXPECT_EQ(DataOf(fields, 55), BigEndian(0x12));
  EXPECT_EQ(DataOf(fields, 23), (Bytes{0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(DataOf(fields, 33), Bytes{0x07});
  EXPECT_EQ(DataOf(fields, 39), Bytes{0x00});
  EXPECT_EQ(codectest::Text(*DataOf(fields, 26)), "name");
  EXPECT_EQ(DataOf(fields, 72), BigEndian(9));
  EXPECT_EQ(DataOf(fields, 25), BigEndian(-1));
  // Four-byte flags: the receiver reads the first byte only.
  for (const auto& [id, flag] : {std::pair<unsigned, unsigned char>{45, 1}, {65, 1}, {73, 0x80}}) {
    SCOPED_TRACE(id);
    const auto data = DataOf(fields, id);
    ASSERT_TRUE(data.has_value());
    ASSERT_EQ(data->size(), 4u);
    EXPECT_EQ((*data)[0], flag);
  }
}

// The texts of capacity 512 can hold more than a field carries.
TEST(ExtendedConfigBody, LongTextsFailInTheFieldPrimitive) {
  // The lengths sit around the limit of 255. At 512 the member is full and has no terminator, and
  // the logged length of 512 shows that the text is measured up to its capacity and not beyond.
  for (const unsigned id : {41u, 49u, 58u, 66u}) {
    const ZrFieldInfo* row = ZrFindField(id);
    ASSERT_NE(row, nullptr);
    // The memset below writes up to 512 bytes through this row, so the capacity has to be
    // confirmed first.
    ASSERT_EQ(row->memberSize, 512);
    const auto at = std::find(kExtendedRequestIds.begin(), kExtendedRequestIds.end(), id);
    ASSERT_NE(at, kExtendedRequestIds.end());
    for (const size_t length : {255u, 256u, 300u, 512u}) {
      SCOPED_TRACE(std::to_string(id) + " with " + std::to_string(length));
      ZrCommRequest request;
      std::memset(row->In(request), 'T', length);
      UDPPacket packet;
      zrtest::LogCapture log;
      const int32_t rc = packet.AppendConfigZrHD(request);
      const auto fields = SplitFields(BuilderBytes(packet));
      if (length <= 255) {
        EXPECT_EQ(rc, kOk);
        EXPECT_EQ(DataOf(fields, id), Bytes(length, 'T'));
        EXPECT_TRUE(CodecLog(log).empty());
        continue;
      }
      EXPECT_EQ(rc, kErrParam);
      EXPECT_EQ(CodecLog(log),
                std::vector<std::string>{"AppendDataField: Out of field size. Field=" +
                                         std::to_string(id) + " Len=" + std::to_string(length)});
      ASSERT_FALSE(fields.empty());
      // The last whole field in the buffer is the one listed before the failing id, for example 38
      // when field 49 fails. None of the four ids opens the list, so stepping back one is valid.
      EXPECT_EQ(fields.back().id, *(at - 1));
    }
  }
}

TEST(ConfigBodies, ChannelTextsOf256BytesFail) {
  struct Case {
    const char* name;
    Body body;
    unsigned id;
  };
  const Case cases[] = {
      {"basic, field 24", &UDPPacket::AppendConfig, 24},
      {"extended, field 24", &UDPPacket::AppendConfigZrHD, 24},
      {"extended, field 43", &UDPPacket::AppendConfigZrHD, 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZrFieldInfo* row = ZrFindField(c.id);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->memberSize, 256);
    ZrCommRequest request;
    // Fills the member to its capacity with no terminator, which makes the text 256 bytes long,
    // one more than a field carries.
    std::memset(row->In(request.channels[0]), 'c', 256);
    // Without a count of 1 the channel with key 0 would not be sent, and the append would succeed.
    request.channelCount = 1;
    UDPPacket packet;
    zrtest::LogCapture log;
    EXPECT_EQ((packet.*c.body)(request), kErrParam);
    EXPECT_EQ(CodecLog(log), std::vector<std::string>{"AppendDataField: Out of field size. Field=" +
                                                      std::to_string(c.id) + " Len=256"});
  }
}

// Nothing is split across datagrams: channels that do not fit fail the
// compose, and no datagram is handed out.
TEST(ConfigRequest, ChannelsBeyondTheDatagramFailTheCompose) {
  // Type 3 has the basic body, types 12 and 15 the extended one, so both ways of sending channels
  // run out of room here.
  for (const int32_t type : {3, 12, 15}) {
    SCOPED_TRACE(type);
    ZrCommRequest request;
    request.type = type;
    for (int key = 0; key < 100; ++key) zrtest::FillChannel(request.channels[key], 1, 255);
    request.channelCount = 100;
    ZrCommRequest small;
    small.type = 2;
    UDPPacket packet;
    // An earlier successful compose leaves a datagram that the get at the end must not hand out.
    ASSERT_EQ(packet.UDPPacketCompose(small), kOk);
    zrtest::LogCapture log;
    EXPECT_EQ(packet.UDPPacketCompose(request), kErrPacketSize);
    const auto lines = CodecLog(log);
    // Running out of room logs two lines, first the lack of space and then the append that failed.
    // A text that is too long logs just one. The assertion also protects the two indexed reads
    // below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Out of packet size."), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(": Failed to append "), std::string::npos) << lines[1];
    Bytes dest(kZrMaxDatagram);
    int length = -1;
    EXPECT_EQ(packet.UDPPacketGet(dest.data(), length), kErrState);
  }
}

}  // namespace
