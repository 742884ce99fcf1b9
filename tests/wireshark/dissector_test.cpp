// The generated Wireshark dissector, run by tshark on captures of datagrams
// that libzrcomm composes, and held against what libzrcomm's own decoder
// makes of the same bytes.
#include <gtest/gtest.h>
#include <syslog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <zrcomm/member_forms.h>
#include "sample_datagrams.h"
#include "tshark_run.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"
#include "zrcomm/zrcomm.h"

namespace {

using nlohmann::json;
using zrws::Bytes;
using zrws::Sample;

// What libzrcomm's decoder makes of one datagram.
struct Decoded {
  // The parser's return code. Read it before record, which Decode leaves unfilled for a result
  // other than kOk.
  int32_t result = 0;
  ZrCommRequest record;
  // Tells whether the parser met a checksum field, and so whether received and computed are worth
  // comparing.
  bool checksumSeen = false;
  unsigned received = 0;
  unsigned computed = 0;
};

// A new parser for each call keeps state from leaking between datagrams. The record is fetched
// only after kOk, but the checksum values are read whatever the result, because a datagram refused
// with kErrChecksum still has both values compared.
std::unique_ptr<Decoded> Decode(const Bytes& datagram) {
  auto decoded = std::make_unique<Decoded>();
  auto parser = std::make_unique<UDPUnpacket>();
  decoded->result = parser->UDPUnpacketParse(datagram.data(), static_cast<int>(datagram.size()));
  if (decoded->result == kOk) parser->UDPUnpacketGet(decoded->record);
  decoded->checksumSeen = parser->ChecksumSeen();
  decoded->received = parser->ChecksumReceived();
  decoded->computed = parser->ChecksumComputed();
  return decoded;
}

// One field as the dissector shows it; map and key only inside a channel.
struct ShownField {
  // Sort key that puts fields from the layer and from its channels back into one sequence.
  int offset = 0;
  unsigned id = 0;
  json item;
  std::string map;
  // Stays -1, with map empty, for a field shown directly under the layer.
  int key = -1;

  // An absent name gives an empty string, so comparing with "" is how the tests check that the
  // dissector left a value out. The contains check has to come first, since indexing a const json
  // object with a missing key is undefined.
  std::string Get(const std::string& name) const {
    return item.contains(name) ? item[name].get<std::string>() : std::string();
  }
};

// A name that occurs once is a plain value in tshark's JSON, and one that repeats is an array.
// Both come back as a vector here, so callers can loop either way. A missing name, or a null
// parent, gives an empty vector.
std::vector<json> Items(const json& parent, const std::string& name) {
  if (!parent.contains(name)) return {};
  const json& value = parent[name];
  if (value.is_array()) return std::vector<json>(value.begin(), value.end());
  return {value};
}

// Every field of one datagram, in the order of their offsets.
std::vector<ShownField> ShownFields(const json& layer) {
  std::vector<ShownField> fields;
  auto add = [&fields](const json& item, const std::string& map, int key) {
    ShownField f;
    // The numbers arrive as JSON strings, so they are converted from text; text that is not a
    // number makes stoi throw.
    f.offset = std::stoi(item["zrcomm.field.offset"].get<std::string>());
    f.id = static_cast<unsigned>(std::stoi(item["zrcomm.field.id"].get<std::string>()));
    f.item = item;
    f.map = map;
    f.key = key;
    fields.push_back(f);
  };
  for (const json& item : Items(layer, "zrcomm.field")) add(item, "", -1);
  for (const json& channel : Items(layer, "zrcomm.channel")) {
    const std::string map = channel["zrcomm.channel.map"];
    const int key = std::stoi(channel["zrcomm.channel.key"].get<std::string>());
    for (const json& item : Items(channel, "zrcomm.field")) add(item, map, key);
  }
  // The loops above collect the layer's own fields first and then those of one channel after
  // another. Offsets 10 and 50 from the layer and 30 from a channel arrive as 10, 50, 30 and leave
  // as 10, 30, 50. Callers that take the last checksum or join preset pieces depend on this order.
  std::sort(fields.begin(), fields.end(),
            [](const ShownField& a, const ShownField& b) { return a.offset < b.offset; });
  return fields;
}

// A member as tshark prints the dissector's value for it.
std::string MemberText(const ZrFieldInfo& row, const unsigned char* member) {
  switch (row.encoding) {
    case ZrEncoding::kValue:
    case ZrEncoding::kShortValue: {
      int32_t value = 0;
      // Copies four bytes in host order, which needs no alignment of member. Both encodings are
      // read this way, so the member behind a kShortValue row must be four bytes wide as well.
      std::memcpy(&value, member, sizeof value);
      return std::to_string(value);
    }
    case ZrEncoding::kRaw: {
      // Addresses are typed IPv4 fields; identities and other bytes print
      // with colons.
      if (ZrReadableForm(row) == ZrMemberForm::kIPv4) {
        return std::to_string(member[0]) + "." + std::to_string(member[1]) + "." +
               std::to_string(member[2]) + "." + std::to_string(member[3]);
      }
      std::string text;
      // Room for a colon, two digits and the terminator. Bytes 0a 1b come out as "0a:1b", the
      // first one without a colon.
      char hex[4];
      for (size_t i = 0; i < row.memberSize; ++i) {
        std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : ":%02x", member[i]);
        text += hex;
      }
      return text;
    }
    case ZrEncoding::kFlag:
    case ZrEncoding::kFlag4:
      // Only the first byte counts for either flag encoding, and it is printed as a number, not as
      // a character.
      return std::to_string(member[0]);
    default:
      // The other encodings are text. strnlen stops at the member's size, so a member filled to
      // its last byte without a terminator is not read past its end.
      return std::string(reinterpret_cast<const char*>(member),
                         strnlen(reinterpret_cast<const char*>(member), row.memberSize));
  }
}

// The wording must match the dissector's rule text exactly: limits 4 and 4 give "exactly 4",
// limits 0 and 15 give "0 to 15".
std::string RuleText(const ZrFieldInfo& row) {
  if (row.MinLength() == row.MaxLength()) return "exactly " + std::to_string(row.MinLength());
  return std::to_string(row.MinLength()) + " to " + std::to_string(row.MaxLength());
}

// The row must have a member, since appending a null pointer to a string is undefined; the caller
// skips rows without one. A request member srcAddr gives "zrcomm.request.srcAddr".
std::string MemberFieldName(const ZrFieldInfo& row) {
  return std::string("zrcomm.") + (row.scope == ZrFieldScope::kRequest ? "request." : "channel.") +
         row.member;
}

// Splits tshark's "-T fields" output into lines and tab-separated cells. An empty line gives a row
// without cells, on which the callers' at(0) throws.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream cellStream(line);
    for (std::string cell; std::getline(cellStream, cell, '\t');) cells.push_back(cell);
    // getline reports no cell after a final tab, so "2\t" would give one cell instead of two. The
    // missing empty cell is added here to keep the columns in place.
    if (!line.empty() && line.back() == '\t') cells.emplace_back();
    rows.push_back(cells);
  }
  return rows;
}

// Keeps the order of the groups and of the samples in them, so an index into the result is also
// the index of the frame in a capture written from it.
std::vector<Sample> Concatenated(std::initializer_list<std::vector<Sample>> groups) {
  std::vector<Sample> all;
  for (const auto& group : groups) all.insert(all.end(), group.begin(), group.end());
  return all;
}

// Runs tshark on captures kept in one temporary directory that the whole suite shares. A test
// writes its samples with Capture and passes the path to Layers for the decoded tree or to
// Selected for the frames a filter matches; both go through Tshark, which checks that the run
// itself succeeded.
class DissectorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The decoder logs every datagram it refuses; those lines are expected.
    setlogmask(LOG_UPTO(LOG_CRIT));
    char pattern[] = "/tmp/zrcomm-dissector-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so pattern has to be a writable array
    // and is copied to dir_ only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so a machine without tshark reports
    // skipped tests, not failed ones.
    if (!zrws::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
  }

  // Sample i becomes frame i + 1. A failed write is recorded with EXPECT, because ASSERT cannot be
  // used in a function that returns a value; the path is returned even then.
  static std::string Capture(const std::string& name, const std::vector<Sample>& samples) {
    const std::string path = dir_ + "/" + name + ".pcap";
    std::string error;
    EXPECT_TRUE(zrws::WriteCapture(path, samples, &error)) << error;
    return path;
  }

  // Output on the error stream fails the test even when tshark exits with 0. The check does not
  // stop the caller, which still gets the output to work on.
  static zrws::TsharkOutput Tshark(const std::string& capture,
                                   const std::vector<std::string>& args) {
    zrws::TsharkOutput output = zrws::RunTshark(dir_, capture, args);
    EXPECT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(output.err, "");
    return output;
  }

  // The zrcomm layer of every frame, null for frames it did not take.
  static std::vector<json> Layers(const std::string& capture,
                                  const std::vector<std::string>& extra = {}) {
    // Without --no-duplicate-keys, repeated fields and channels would be repeated keys in one
    // object, and parsing would keep just one of them. With it they become arrays, which Items
    // unpacks.
    std::vector<std::string> args = {"-T", "json", "--no-duplicate-keys", "-J", "zrcomm"};
    args.insert(args.end(), extra.begin(), extra.end());
    const json packets = json::parse(Tshark(capture, args).out);
    std::vector<json> layers;
    for (const json& packet : packets) {
      const json& all = packet["_source"]["layers"];
      // A frame without the layer still takes a place, as null, so that layers[i] keeps belonging
      // to samples[i].
      layers.push_back(all.contains("zrcomm") ? all["zrcomm"] : json());
    }
    return layers;
  }

  // Frame numbers, from 1, that a display filter selects.
  static std::set<int> Selected(const std::string& capture, const std::string& filter,
                                const std::vector<std::string>& extra = {}) {
    // Prints one frame number per selected frame, which Rows then returns as a single cell.
    std::vector<std::string> args = {"-Y", filter, "-T", "fields", "-e", "frame.number"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::set<int> frames;
    for (const auto& row : Rows(Tshark(capture, args).out)) frames.insert(std::stoi(row.at(0)));
    return frames;
  }

  static std::string dir_;
};

std::string DissectorTest::dir_;

TEST_F(DissectorTest, DissectsEveryDatagramWithoutLuaError) {
  std::vector<Sample> malformed = zrws::MalformedSamples();
  malformed.push_back(zrws::EveryFieldSample());
  const std::map<std::string, std::vector<Sample>> captures = {
      {"types", zrws::RequestTypeSamples()},   {"presence", zrws::PresenceSamples()},
      {"channels", zrws::ChannelSamples()},    {"malformed", malformed},
      {"discovery", zrws::DiscoverySamples()}, {"mutated", zrws::MutatedSamples()},
  };
  for (const auto& [name, samples] : captures) {
    SCOPED_TRACE(name);
    const std::string capture = Capture(name, samples);
    // The verbose output prints the whole tree, so an error text inside a field's subtree is found
    // too.
    const zrws::TsharkOutput verbose = Tshark(capture, {"-V"});
    EXPECT_EQ(verbose.out.find("Lua Error"), std::string::npos);
    // A Lua error, or an exception such as a read past the end of the data.
    EXPECT_EQ(Selected(capture, "_ws.lua.error || _ws.malformed.expert").size(), 0u);
    // The dissector must claim each datagram, malformed ones included: a frame it passed over
    // would make the count smaller than the number of samples.
    EXPECT_EQ(Selected(capture, "zrcomm").size(), samples.size());
  }
}

// The dissector's result, presence mask, type, channel counts and checksum
// against the library's decoder, for every sample, mutated ones included.
TEST_F(DissectorTest, AgreesWithTheLibraryDecoder) {
  const std::vector<Sample> samples = Concatenated({zrws::RequestTypeSamples(),
                                                    zrws::PresenceSamples(),
                                                    zrws::ChannelSamples(),
                                                    zrws::MalformedSamples(),
                                                    {zrws::EveryFieldSample()},
                                                    zrws::DiscoverySamples(),
                                                    zrws::MutatedSamples()});
  const std::vector<json> layers = Layers(Capture("all", samples));
  // The loop indexes layers by sample, so a differing count has to end the test here.
  ASSERT_EQ(layers.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].name);
    const json& layer = layers[i];
    ASSERT_TRUE(layer.is_object());
    const auto decoded = Decode(samples[i].bytes);
    // Fatal, because the comparisons below assume that both sides reached the same verdict. It
    // ends the whole test, not just this sample.
    ASSERT_EQ(layer["zrcomm.result"], std::to_string(decoded->result));
    EXPECT_EQ(layer["zrcomm.accepted"], decoded->result == kOk ? "1" : "0");

    // The two checksum values are compared for accepted datagrams and for checksum failures; a
    // datagram refused with another result is held only to its result code.
    if (decoded->checksumSeen && (decoded->result == kOk || decoded->result == kErrChecksum)) {
      std::vector<ShownField> checksums;
      for (const ShownField& f : ShownFields(layer)) {
        if (f.id == kZrChecksumFieldId) checksums.push_back(f);
      }
      ASSERT_FALSE(checksums.empty());
      char received[8], computed[8];
      std::snprintf(received, sizeof received, "0x%02x", decoded->received);
      std::snprintf(computed, sizeof computed, "0x%02x", decoded->computed);
      // A datagram may carry more than one checksum field. The one with the highest offset is
      // compared with the values the parser holds after the whole parse.
      EXPECT_EQ(checksums.back().Get("zrcomm.checksum.received"), received);
      EXPECT_EQ(checksums.back().Get("zrcomm.checksum.computed"), computed);
    }
    // Decode did not fill the record of a refused datagram, so there is nothing further to
    // compare.
    if (decoded->result != kOk) continue;
    const ZrCommRequest& record = decoded->record;
    char mask[16];
    // Eight digits with leading zeros, as the dissector prints the mask: a mask of 5 must read
    // "0x00000005".
    std::snprintf(mask, sizeof mask, "0x%08x", record.fieldMask);
    EXPECT_EQ(layer["zrcomm.mask"], mask);
    EXPECT_EQ(layer["zrcomm.type"], std::to_string(record.type));
    EXPECT_EQ(layer["zrcomm.channels"], std::to_string(record.channels.size()));
    EXPECT_EQ(layer["zrcomm.channels2"], std::to_string(record.channels2.size()));
  }
}

// Each row of the catalogue, shown for a datagram that carries every
// catalogued field at its longest accepted length.
TEST_F(DissectorTest, DescribesEveryFieldAsTheCatalogueDoes) {
  const Sample sample = zrws::EveryFieldSample();
  const std::vector<json> layers = Layers(Capture("every-field", {sample}));
  ASSERT_EQ(layers.size(), 1u);
  std::set<unsigned> shown;
  for (const ShownField& f : ShownFields(layers[0])) {
    // Left out so that the ids gathered in shown can be counted against the request and channel
    // rows alone.
    if (f.id == kZrChecksumFieldId) continue;
    SCOPED_TRACE("field " + std::to_string(f.id));
    const ZrFieldInfo* row = ZrFindField(f.id);
    ASSERT_NE(row, nullptr);
    shown.insert(f.id);
    // A row may have no member. The dissector must then show an empty member or none at all, as
    // Get returns "" for both.
    EXPECT_EQ(f.Get("zrcomm.field.member"), row->member ? row->member : "");
    EXPECT_EQ(f.Get("zrcomm.field.scope"),
              row->scope == ZrFieldScope::kRequest ? "request" : "channel");
    EXPECT_EQ(f.Get("zrcomm.field.encoding"), ZrEncodingName(row->encoding));
    EXPECT_EQ(f.Get("zrcomm.field.rule"), RuleText(*row));
    EXPECT_EQ(f.Get("zrcomm.field.length"), std::to_string(row->MaxLength()));
    // A negative presenceBit means that the row has no bit, and the dissector must then show none.
    EXPECT_EQ(f.Get("zrcomm.field.presence_bit"),
              row->presenceBit >= 0 ? std::to_string(row->presenceBit) : "");
    // A field must sit inside a channel exactly when its row has channel scope and a member. A
    // channel row without a member is expected directly under the layer.
    EXPECT_EQ(f.map.empty(), row->scope == ZrFieldScope::kRequest || row->member == nullptr);
  }
  int requestCount = 0, channelCount = 0;
  ZrRequestFields(&requestCount);
  ZrChannelFields(&channelCount);
  // The set holds each id once however often it is shown, and ids without a row have already
  // failed above, so equal counts mean that no row was missed.
  EXPECT_EQ(shown.size(), static_cast<size_t>(requestCount + channelCount));
}

// Every value the dissector shows equals the member that the library's
// decoder fills with it, in the record or in the channel under the map and
// key that the dissector gives.
TEST_F(DissectorTest, ShowsValuesAsTheLibraryStoresThem) {
  const std::vector<Sample> samples = Concatenated(
      {zrws::RequestTypeSamples(), zrws::ChannelSamples(), {zrws::EveryFieldSample()}});
  const std::vector<json> layers = Layers(Capture("values", samples));
  ASSERT_EQ(layers.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].name);
    const auto decoded = Decode(samples[i].bytes);
    ASSERT_EQ(decoded->result, kOk);
    const ZrCommRequest& record = decoded->record;
    // Collects preset text by map name and key, because one channel's text can be spread over
    // several fields and only the joined text can be compared.
    std::map<std::pair<std::string, int>, std::string> presets;
    for (const ShownField& f : ShownFields(layers[i])) {
      const ZrFieldInfo* row = ZrFindField(f.id);
      // Without a member the decoder stores nothing that the shown value could be compared with.
      if (row == nullptr || row->member == nullptr) continue;
      SCOPED_TRACE("field " + std::to_string(f.id) + " at " + std::to_string(f.offset));
      const std::string shown = f.Get(MemberFieldName(*row));
      if (row->scope == ZrFieldScope::kRequest) {
        EXPECT_EQ(shown, MemberText(*row, row->In(record)));
        continue;
      }
      const auto& map = f.map == "channels2" ? record.channels2 : record.channels;
      // The line above falls back to channels for an unexpected map name; this check keeps such a
      // name from passing as a match.
      ASSERT_TRUE(f.map == "channels" || f.map == "channels2");
      // Checked before at() is used below, which would throw for a key the decoder never created.
      ASSERT_EQ(map.count(f.key), 1u);
      if (row->encoding == ZrEncoding::kPresetPiece) {
        // Appending is correct only because ShownFields returns fields by offset: pieces "ab" and
        // "cd" become "abcd".
        presets[{f.map, f.key}] += shown;
      } else {
        EXPECT_EQ(shown, MemberText(*row, row->In(map.at(f.key))));
      }
    }
    // The pieces of a channel, in order, make its preset text.
    for (const auto& [where, text] : presets) {
      const auto& map = where.first == "channels2" ? record.channels2 : record.channels;
      EXPECT_EQ(text, map.at(where.second).presets);
    }
  }
}

// Channel blocks go under the channel that the cursor gives: field 25
// advances the key, field 59 carrying 00 00 00 01 moves to key 0 of
// channels2, any other map switch changes nothing.
TEST_F(DissectorTest, GroupsChannelFieldsByTheDecodersCursor) {
  std::vector<Sample> samples = zrws::ChannelSamples();
  for (const Sample& s : zrws::MalformedSamples()) {
    if (s.name == "map switches carrying 2, 1 and 1") samples.push_back(s);
  }
  // Guards the lookup by name: if the malformed sample were renamed, the test would stop here
  // instead of running without it. That sample must also stay last, as layers.back() below refers
  // to it.
  ASSERT_EQ(samples.size(), 4u);
  const std::vector<json> layers = Layers(Capture("cursor", samples));
  ASSERT_EQ(layers.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].name);
    const auto decoded = Decode(samples[i].bytes);
    ASSERT_EQ(decoded->result, kOk);
    std::map<std::string, std::set<int>> keys;
    for (const json& channel : Items(layers[i], "zrcomm.channel")) {
      keys[channel["zrcomm.channel.map"]].insert(
          std::stoi(channel["zrcomm.channel.key"].get<std::string>()));
    }
    // An entry appears only for a map that has channels. An empty channels2 therefore leaves no
    // key on either side, and the two maps can be compared directly.
    std::map<std::string, std::set<int>> expected;
    for (const auto& entry : decoded->record.channels) expected["channels"].insert(entry.first);
    for (const auto& entry : decoded->record.channels2) expected["channels2"].insert(entry.first);
    EXPECT_EQ(keys, expected);
  }

  // The hand-framed one: blocks, then switches carrying 2, 1, 1 and 00 00 01.
  std::vector<std::string> blocks, switches;
  for (const ShownField& f : ShownFields(layers.back())) {
    if (f.id == kZrChannelCloseFieldId) blocks.push_back(f.map + "[" + std::to_string(f.key) + "]");
    if (f.id == kZrMapSwitchFieldId) switches.push_back(f.Get("zrcomm.mapswitch.switches"));
  }
  // The last two blocks share a place because the second switch carrying 1 puts the key back to 0
  // after the earlier block had advanced it. The switches carrying 2 and the three bytes 00 00 01
  // count as no switch, hence "0" for the first and the last below.
  EXPECT_EQ(blocks, (std::vector<std::string>{"channels[0]", "channels[1]", "channels2[0]",
                                              "channels2[0]"}));
  EXPECT_EQ(switches, (std::vector<std::string>{"0", "1", "1", "0"}));
}

TEST_F(DissectorTest, NamesTypeAndBodyInTheInfoColumn) {
  const std::map<int, std::string> bodies = {
      {1, "network setting"},
      {3, "configuration"},
      {6, "information"},
      {9, "button mode"},
      {12, "extended configuration"},
      {14, "network setting"},
      {15, "extended configuration"},
      {18, "information"},
  };
  // A type in neither table, as 2 would be, is expected to read "header only".
  const std::set<int> withoutLayout = {0, 7, 13, 19};
  const std::vector<Sample> samples = zrws::RequestTypeSamples();
  const auto rows = Rows(
      Tshark(Capture("info", samples), {"-T", "fields", "-e", "zrcomm.type", "-e", "_ws.col.Info"})
          .out);
  ASSERT_EQ(rows.size(), samples.size());
  for (const auto& row : rows) {
    const int type = std::stoi(row.at(0));
    SCOPED_TRACE("type " + std::to_string(type));
    const std::string body = bodies.count(type) != 0     ? bodies.at(type)
                             : withoutLayout.count(type) ? "no layout"
                                                         : "header only";
    // rfind with position 0 tests for a prefix, so type 6 must begin "Type 6, information" and
    // whatever the column adds after that is not checked.
    EXPECT_EQ(row.at(1).rfind("Type " + std::to_string(type) + ", " + body, 0), 0u) << row.at(1);
  }
}

TEST_F(DissectorTest, FlagsMalformedDatagramsWithExpertInfo) {
  const std::vector<Sample> samples = zrws::MalformedSamples();
  const std::string capture = Capture("malformed", samples);
  // Turns sample names into frame numbers, the first sample being frame 1. An unknown name fails
  // at once and also adds a number one past the last frame, so the set cannot match by accident.
  auto frames = [&samples](std::initializer_list<const char*> names) {
    std::set<int> selected;
    for (const char* name : names) {
      size_t i = 0;
      while (i < samples.size() && samples[i].name != name) ++i;
      EXPECT_LT(i, samples.size()) << name;
      selected.insert(static_cast<int>(i + 1));
    }
    return selected;
  };
  // A sample may stand under several filters. The one with two checksum fields matches "ok == 0",
  // since a filter matches when one occurrence does, yet it must not raise bad_checksum, because
  // its later checksum is right. The error severity list leaves out bad checksums and unrecognised
  // fields that are cut short.
  const std::vector<std::pair<std::string, std::set<int>>> cases = {
      {"zrcomm.checksum.ok == 0", frames({"bad checksum", "two checksum fields, the first wrong"})},
      {"zrcomm.expert.bad_checksum", frames({"bad checksum"})},
      {"zrcomm.expert.length_rule", frames({"broken length rule", "checksum field of length 2"})},
      {"zrcomm.expert.cut_short", frames({"cut field", "cut before the length byte"})},
      {"zrcomm.expert.unknown_cut_short", frames({"unrecognised field cut short"})},
      {"zrcomm.expert.bad_magic", frames({"wrong magic", "shorter than the magic"})},
      {"zrcomm.expert.bad_size",
       frames({"shorter than the magic", "longer than the decoder accepts"})},
      {"zrcomm.expert.missing_fields", frames({"no checksum, fields missing"})},
      {"zrcomm.expert.no_check", frames({"no checksum, type without presence check"})},
      {"zrcomm.expert.no_checksum",
       frames({"no checksum, presence complete", "no checksum, fields missing"})},
      {"zrcomm.expert.unknown_id", frames({"unrecognised ids", "longer than the decoder accepts"})},
      {"zrcomm.expert.after_checksum",
       frames({"unrecognised field cut short", "field after the checksum",
               "two checksum fields, the first wrong"})},
      {"zrcomm.expert.not_decoded",
       frames({"broken length rule", "longer than the decoder accepts"})},
      {"zrcomm.expert.preset_dropped", frames({"preset text overflow"})},
      {"_ws.expert.severity == error",
       frames({"broken length rule", "checksum field of length 2", "cut field",
               "cut before the length byte", "wrong magic", "shorter than the magic",
               "longer than the decoder accepts"})},
  };
  for (const auto& [filter, expected] : cases) {
    // Comparing whole sets also catches a frame flagged without reason, not just one that was
    // missed.
    EXPECT_EQ(Selected(capture, filter), expected) << filter;
  }
}

TEST_F(DissectorTest, TakesItsPortsAndOtherPortsByTheMagic) {
  Bytes good = zrws::Composed(zrws::FilledRequest(2, 0, 0));
  Bytes foreign = good;
  // Inverting the first byte breaks the magic and leaves the rest alone, so only the port can make
  // the dissector take this datagram.
  foreign[0] ^= 0xFF;
  auto on = [](const Bytes& bytes, uint16_t srcPort, uint16_t dstPort) {
    return Sample{"", bytes, zrws::kHostIp, srcPort, zrws::kDeviceIp, dstPort};
  };
  const uint16_t toolPort = 19998;
  const std::string capture = Capture("ports", {
                                                   on(good, 40000, 40001),
                                                   on(foreign, 40000, 40001),
                                                   on(foreign, 40000, kZrDevicePort),
                                                   on(foreign, 40000, toolPort),
                                                   on(foreign, 40000, 30000),
                                               });
  // Frame 1 is taken by its magic on ports that mean nothing to the dissector, frames 3 and 4 by
  // their destination port in spite of the wrong magic. Frames 2 and 5 have neither.
  EXPECT_EQ(Selected(capture, "zrcomm"), (std::set<int>{1, 3, 4}));
  // The preference replaces the tool port and does not add one: frame 4 on 19998 drops out as
  // frame 5 on 30000 comes in.
  EXPECT_EQ(Selected(capture, "zrcomm", {"-o", "zrcomm.tool_port:30000"}),
            (std::set<int>{1, 3, 5}));
  // With the heuristic off the magic no longer counts, so frame 1 is lost while the two port
  // matches remain.
  EXPECT_EQ(Selected(capture, "zrcomm", {"-o", "zrcomm.heuristic:FALSE"}), (std::set<int>{3, 4}));
  // Taking a frame by its port does not make it accepted: frames 3 and 4 are shown but fail on the
  // magic.
  EXPECT_EQ(Selected(capture, "zrcomm.accepted == 1"), (std::set<int>{1}));
}

}  // namespace
