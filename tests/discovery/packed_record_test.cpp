// A packed record unpacks to the record packed, in every byte and every
// channel, and keeps no more than its content needs.
#include <gtest/gtest.h>
#include <zrcomm/datagram.h>
#include <zrcomm/packed_record.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "support/record_assert.h"

namespace {

// Every byte of the record's plain members set to `byte`, the maps left.
void FillPlain(ZrCommRequest& record, unsigned char byte) {
  const auto fill = [byte](void* from, const void* to) {
    std::memset(from, byte,
                static_cast<size_t>(static_cast<const unsigned char*>(to) -
                                    static_cast<unsigned char*>(from)));
  };
  fill(&record.type, &record.channels);
  fill(record.field18, &record.channels2);
  fill(record.field31, reinterpret_cast<unsigned char*>(&record) + sizeof record);
}

// An information reply as a device sends it, decoded as a host sees it.
ZrCommRequest DecodedInformationReply() {
  ZrCommRequest sent;
  sent.type = 6;
  const unsigned char identity[6] = {0x02, 0x5a, 0xc6, 0x12, 0x01, 0x05};
  std::memcpy(sent.field14, identity, sizeof identity);
  std::memcpy(sent.field04, identity, sizeof identity);
  std::memset(sent.field11, 'n', sizeof sent.field11);  // a name at its capacity
  std::strcpy(sent.field13, "Lobby display");
  const unsigned char address[4] = {198, 18, 1, 5};
  std::memcpy(sent.field07, address, sizeof address);
  std::strcpy(sent.srcAddr, "198.18.1.5");
  sent.field15 = -1;
  std::vector<unsigned char> datagram;
  EXPECT_TRUE(ZrComposeDatagram(sent, &datagram));
  ZrDecoder decoder;
  ZrCommRequest decoded;
  EXPECT_TRUE(decoder.Decode(datagram.data(), datagram.size(), &decoded));
  return decoded;
}

TEST(PackedRecord, UnpacksToTheRecordPackedInEveryByteAndChannel) {
  struct Case {
    const char* name;
    std::function<void(ZrCommRequest&)> fill;
  };
  const Case cases[] = {
      {"a new record", [](ZrCommRequest&) {}},
      {"a decoded information reply", [](ZrCommRequest& r) { r = DecodedInformationReply(); }},
      {"every plain byte set, spare members too", [](ZrCommRequest& r) { FillPlain(r, 0xa5); }},
      {"bytes after a text's terminator, and words that alternate",
       [](ZrCommRequest& r) {
         std::strcpy(r.field05, "ab");
         r.field05[100] = 'x';
         for (size_t i = 0; i < sizeof r.field41; i += 16) r.field41[i] = 'y';
         r.field81[sizeof r.field81 - 1] = 'z';  // the record's last byte
         r.type = 3;                             // its first
       }},
      {"channels in both maps, at any key, with DOInfo entries",
       [](ZrCommRequest& r) {
         r.type = 12;
         r.channels[0];  // a new channel: nothing differs from one
         r.channels[-7].field65 = 0;
         std::strcpy(r.channels[3].field24, "Gate");
         r.channels[3].field47 = 47;
         std::memset(r.channels[3].presets, 'p', sizeof r.channels[3].presets);
         r.channels2[1].doInfos[5].words[35] = 0xdeadbeef;
         r.channels2[1].doInfos[-2].words[0] = 1;
         r.channels2[2147483647].spareFlag5 = 9;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = std::make_unique<ZrCommRequest>();
    c.fill(*record);
    const ZrPackedRecord packed(*record);
    EXPECT_TRUE(zrtest::SameRequest(*record, packed.Unpack()));
    // Into a record that held other content, the same.
    auto reused = std::make_unique<ZrCommRequest>();
    FillPlain(*reused, 0x11);
    reused->channels[9].field23 = 9;
    reused->channels2[0].doInfos[1].words[0] = 1;
    packed.UnpackInto(*reused);
    EXPECT_TRUE(zrtest::SameRequest(*record, *reused));
  }
}

TEST(PackedRecord, KeepsAboutWhatTheContentNeeds) {
  EXPECT_LE(ZrPackedRecord(ZrCommRequest()).Size(), 16u);
  const ZrCommRequest reply = DecodedInformationReply();
  // The name's 128 bytes, the other members in a few words each.
  EXPECT_LT(ZrPackedRecord(reply).Size(), 400u);
  auto full = std::make_unique<ZrCommRequest>();
  FillPlain(*full, 0xff);
  EXPECT_LT(ZrPackedRecord(*full).Size(), sizeof(ZrCommRequest));
  // Packing again in place keeps the new content only.
  ZrPackedRecord again(*full);
  again.Pack(reply);
  EXPECT_EQ(again.Size(), ZrPackedRecord(reply).Size());
  EXPECT_TRUE(zrtest::SameRequest(reply, again.Unpack()));
}

}  // namespace
