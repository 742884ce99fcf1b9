// The change log: the entry made of each configuration outcome, its JSON
// line read back with a JSON parser, the file's place and modes, and lines
// appended from several threads at once, each whole.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zrcomm/catalogue.h>
#include <zrcomm/change_log.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Removes its tree also when an ASSERT returns early from the test. Declare it before a
// ZrChangeLog, so that the log is destroyed first.
struct TemporaryDirectory {
  std::string path;
  TemporaryDirectory() {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char name[] = "/tmp/zrcomm-change-log-XXXXXX";
    path = mkdtemp(name);
  }
  ~TemporaryDirectory() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// The member must have room for four bytes; they are stored in network order, by memcpy so that
// its alignment does not matter.
void SetAddress(unsigned char* member, const char* text) {
  in_addr address{};
  inet_pton(AF_INET, text, &address);
  std::memcpy(member, &address, 4);
}

// Leaves field12 unset, which is why the expected "before" of that member is all zeros.
ZrDevice Device() {
  ZrDevice device;
  device.identity = {0x02, 0x5a, 0xc6, 0x12, 0x01, 0x03};
  ZrCommRequest record;
  std::memcpy(record.field14, device.identity.data(), 6);
  SetAddress(record.field07, "198.18.1.3");
  std::strcpy(record.field11, "sim-0003");
  record.field38 = 7;
  device.answer.Pack(record);
  ZrReach reach;
  SetAddress(reinterpret_cast<unsigned char*>(&reach.address), "198.18.1.3");
  reach.interfaceName = "zhost";
  device.reaches.push_back(reach);
  return device;
}

ZrCommRequest Changes() {
  ZrCommRequest changes;
  SetAddress(changes.field07, "198.18.1.50");
  // The literal is split because a hex escape takes in every hex digit that follows: "\x015" would
  // be one character.
  std::strcpy(changes.field11,
              "rack\x01"
              "5");  // a control character goes as hex
  changes.field38 = -2;
  const unsigned char identity[6] = {0x02, 0x5a, 0xc6, 0x12, 0x09, 0x09};
  std::memcpy(changes.field12, identity, 6);
  return changes;
}

TEST(ChangeLog, AnEntryHoldsEveryMemberBeforeAndAfterAndWhatCameOfIt) {
  const std::vector<unsigned> changed{7, 11, 12, 38};
  struct Case {
    const char* name;
    ZrConfigureOutcome outcome;
    std::vector<unsigned> differing;
    const char* reason;
    const char* word;
    std::vector<std::string> unconfirmed;
  };
  // A confirmed outcome leaves nothing unconfirmed and a not-confirmed one lists the differing
  // members; with no answer or a failure, every changed member is listed.
  const Case cases[] = {
      {"confirmed", ZrConfigureOutcome::kConfirmed, {}, "", "confirmed", {}},
      {"not confirmed",
       ZrConfigureOutcome::kNotConfirmed,
       {11},
       "other values in field11",
       "not-confirmed",
       {"field11"}},
      {"no answer",
       ZrConfigureOutcome::kNoAnswer,
       {},
       "did not\nanswer",
       "no-answer",
       {"field07", "field11", "field12", "field38"}},
      {"failed",
       ZrConfigureOutcome::kFailed,
       {},
       "cannot send",
       "failed",
       {"field07", "field11", "field12", "field38"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZrConfigureResult result;
    result.outcome = c.outcome;
    result.attempts = 1;
    result.status.reason = c.reason;
    for (unsigned id : c.differing) result.differing.push_back(ZrFindField(id));
    ZrChangeEntry entry = ZrChangeEntryOf(Device(), Changes(), changed, result, "apply");
    entry.timeMs = 1798207387123;
    // The quote has to be escaped in the line, or parsing it would throw.
    entry.user = "tech\"1";
    const std::string line = ZrChangeLine(entry);
    // The file holds one entry per line, so the newline in the "no answer" reason must not reach
    // it raw.
    ASSERT_EQ(line.find('\n'), std::string::npos);
    const Json parsed = Json::parse(line);
    // ordered_json keeps the keys in the order of the line; plain json would sort them and hide a
    // change of order.
    std::vector<std::string> keys;
    for (const auto& item : parsed.items()) keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"time", "user", "program", "interface", "identity",
                                        "address", "changes", "outcome", "reason", "unconfirmed"}));
    EXPECT_EQ(parsed["time"], "2026-12-25T14:03:07.123Z");
    EXPECT_EQ(parsed["user"], "tech\"1");
    EXPECT_EQ(parsed["program"], "apply");
    EXPECT_EQ(parsed["interface"], "zhost");
    EXPECT_EQ(parsed["identity"], "02:5a:c6:12:01:03");
    EXPECT_EQ(parsed["address"], "198.18.1.3");
    EXPECT_EQ(parsed["outcome"], c.word);
    EXPECT_EQ(parsed["unconfirmed"], Json(c.unconfirmed));
    EXPECT_EQ(parsed["reason"].get<std::string>().find('\n'), std::string::npos);
    // Holds for the confirmed case too, although its status reason is empty.
    EXPECT_FALSE(parsed["reason"].get<std::string>().empty());
    // Values in the record JSON's forms: a text with a control character is
    // its string, the control escaped.
    const Json expected = Json::parse(R"([
      {"member":"field07","role":"address","before":"198.18.1.3","after":"198.18.1.50"},
      {"member":"field11","role":"name","before":"sim-0003","after":"rack\u00015"},
      {"member":"field12","role":"","before":"00:00:00:00:00:00","after":"02:5a:c6:12:09:09"},
      {"member":"field38","role":"","before":7,"after":-2}])");
    EXPECT_EQ(parsed["changes"], expected);
  }
}

TEST(ChangeLog, TimesAreUtcWithMilliseconds) {
  EXPECT_EQ(ZrUtcTimeText(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(ZrUtcTimeText(1798207387123), "2026-12-25T14:03:07.123Z");
  // A leap day in a century year, with 999 milliseconds that must not round up to the next second.
  EXPECT_EQ(ZrUtcTimeText(951782400999), "2000-02-29T00:00:00.999Z");
  const int64_t now = ZrNowMsSinceEpoch();
  // Ten years of 365 days before the date above, so late 2016; a clock giving seconds would fall
  // far below it. LL keeps the product, 315360000000, in 64 bits.
  EXPECT_GT(now, 1798207387123 - 86400000LL * 365 * 10);
}

TEST(ChangeLog, TheDefaultPlaceFollowsXdgStateHome) {
  const char* state = std::getenv("XDG_STATE_HOME");
  // Copied, since the setenv calls below may invalidate what getenv returned.
  const std::string saved = state != nullptr ? state : "";
  setenv("HOME", "/home/tech", 1);
  struct Case {
    const char* state;
    const char* path;
  };
  const Case cases[] = {{"/var/lib/tech", "/var/lib/tech/zrcomm/changes.jsonl"},
                        {nullptr, "/home/tech/.local/state/zrcomm/changes.jsonl"},
                        {"relative/state", "/home/tech/.local/state/zrcomm/changes.jsonl"}};
  for (const Case& c : cases) {
    if (c.state != nullptr) {
      setenv("XDG_STATE_HOME", c.state, 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    EXPECT_EQ(ZrDefaultChangeLogPath(), c.path);
  }
  unsetenv("HOME");
  unsetenv("XDG_STATE_HOME");
  // Empty means there is no place; Open refuses an empty path with kInvalidArgument.
  EXPECT_EQ(ZrDefaultChangeLogPath(), "");
  if (!saved.empty()) setenv("XDG_STATE_HOME", saved.c_str(), 1);
}

TEST(ChangeLog, LinesFromManyThreadsAreEachWholeAndTheFileIsPrivate) {
  TemporaryDirectory directory;
  const std::string path = directory.path + "/state/zrcomm/changes.jsonl";
  ZrChangeLog closed;
  EXPECT_TRUE(closed.Append(ZrChangeEntry{}).ok());  // off: nothing, and no error

  ZrChangeLog log;
  // Neither state nor zrcomm exists yet, so Open has to create both.
  ASSERT_TRUE(log.Open(path).ok());
  struct stat file {};
  struct stat parent {};
  ASSERT_EQ(stat(path.c_str(), &file), 0);
  ASSERT_EQ(stat((directory.path + "/state/zrcomm").c_str(), &parent), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(parent.st_mode & 0777, 0700u);

  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; log is shared by reference,
    // which is what is being tested.
    threads.emplace_back([&log, t] {
      ZrConfigureResult result;
      result.outcome = ZrConfigureOutcome::kConfirmed;
      result.attempts = 1;
      for (int i = 0; i < kLines; ++i) {
        ZrChangeEntry entry = ZrChangeEntryOf(Device(), Changes(), {7, 11}, result, "thread");
        // Over 2000 bytes a line, one letter per thread ('a' for 0, 'd' for 3), so mixed writes
        // would show.
        entry.reason = std::string(2000, static_cast<char>('a' + t)) + std::to_string(i);
        ASSERT_TRUE(log.Append(entry).ok());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Reopened, the log appends after what is there.
  ASSERT_TRUE(log.Open(path).ok());
  ZrChangeEntry last;
  last.program = "last";
  ASSERT_TRUE(log.Append(last).ok());

  std::ifstream in(path);
  int lines = 0;
  std::vector<int> perThread(kThreads, 0);
  std::string program;
  for (std::string line; std::getline(in, line); ++lines) {
    const Json parsed = Json::parse(line);  // throws on a torn line
    program = parsed["program"];
    // The first letter gives the thread back: 'c' - 'a' is 2. The "last" entry has no such letter
    // and is left out.
    if (program == "thread") ++perThread[parsed["reason"].get<std::string>()[0] - 'a'];
  }
  EXPECT_EQ(lines, kThreads * kLines + 1);
  EXPECT_EQ(program, "last");
  for (int count : perThread) EXPECT_EQ(count, kLines);
}

TEST(ChangeLog, APlaceThatCannotHoldTheLogIsAnErrorThatNamesIt) {
  TemporaryDirectory directory;
  // The temporary stream closes at the end of the statement, so the file exists when Open is asked
  // to use it as a directory.
  std::ofstream(directory.path + "/file") << "x";
  ZrChangeLog log;
  const ZrStatus opened = log.Open(directory.path + "/file/changes.jsonl");
  EXPECT_EQ(opened.code, ZrErrc::kSystem);
  EXPECT_NE(opened.reason.find(directory.path + "/file"), std::string::npos) << opened.reason;
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(log.Open("").code, ZrErrc::kInvalidArgument);
}

}  // namespace
