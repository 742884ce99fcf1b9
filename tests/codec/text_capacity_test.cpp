// Texts that fill their members are sent whole, and nothing after a member
// is ever read as part of it: every neighbour holds non-zero bytes here.
#include <gtest/gtest.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/udppacket.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "datagram_fields.h"
#include "support/record_members.h"

using codectest::Bytes;
using codectest::Datagram;
using codectest::DatagramFields;

namespace {

bool IsText(const ZrFieldInfo& row) {
  return row.encoding == ZrEncoding::kText || row.encoding == ZrEncoding::kTextCleared;
}
bool IsWhole(const ZrFieldInfo& row) {
  return row.encoding == ZrEncoding::kRaw || row.encoding == ZrEncoding::kBytes;
}

// A request whose texts of up to 255 bytes are full, whose longer texts hold
// 255 characters, and whose other members hold no zero byte.
ZrCommRequest FullRequest(int32_t type) {
  ZrCommRequest request;
  zrtest::FillRequest(request, 4, kZrMaxFieldData);
  zrtest::AddChannels(request.channels, {0}, 30, kZrMaxFieldData);
  zrtest::AddChannels(request.channels2, {0}, 70, kZrMaxFieldData);
  request.channelCount = 1;
  request.type = type;
  return request;
}

TEST(TextCapacity, FullTextsAreSentWholeAndAlone) {
  std::set<unsigned> checked;
  for (const int32_t type : {1, 3, 6, 12}) {
    SCOPED_TRACE(type);
    const ZrCommRequest request = FullRequest(type);
    UDPPacket packet;
    ASSERT_EQ(packet.UDPPacketCompose(request), kOk);
    const ZrChConf* channel = &request.channels.at(0);
    for (const auto& field : DatagramFields(Datagram(packet))) {
      if (field.id == kZrMapSwitchFieldId) channel = &request.channels2.at(0);
      const ZrFieldInfo* row = ZrFindField(field.id);
      if (row == nullptr || !(IsText(*row) || IsWhole(*row))) continue;
      SCOPED_TRACE(row->member);
      const unsigned char* member =
          row->scope == ZrFieldScope::kRequest ? row->In(request) : row->In(*channel);
      ASSERT_NE(member, nullptr);
      const size_t expected = std::min<size_t>(row->memberSize, kZrMaxFieldData);
      EXPECT_EQ(field.data, Bytes(member, member + expected));
      checked.insert(field.id);
    }
  }
  // Every text and whole-member field of the catalogue was among them.
  for (auto rowsOf : {&ZrRequestFields, &ZrChannelFields}) {
    int count = 0;
    const ZrFieldInfo* rows = rowsOf(&count);
    for (int i = 0; i < count; ++i) {
      if (!IsText(rows[i]) && !IsWhole(rows[i])) continue;
      EXPECT_EQ(checked.count(rows[i].id), 1u) << rows[i].member;
    }
  }
}

TEST(TextCapacity, Field05FilledTo128BytesStopsBeforeSrcAddr) {
  ZrCommRequest request;
  request.type = 2;
  std::memset(request.field05, 'A', sizeof request.field05);
  std::strcpy(request.srcAddr, "10.1.2.3");
  UDPPacket packet;
  ASSERT_EQ(packet.UDPPacketCompose(request), kOk);
  const auto field05 = codectest::DataOf(DatagramFields(Datagram(packet)), 5);
  ASSERT_TRUE(field05.has_value());
  EXPECT_EQ(*field05, Bytes(128, 'A'));
}

}  // namespace
