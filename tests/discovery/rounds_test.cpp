// The bookkeeping of rounds as a table: the answers of each round in, what
// the book says of each answer and each round's end out.
#include <gtest/gtest.h>
#include <zrcomm/discovery.h>
#include <zrcomm/rounds.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The rows are run through one book each, so the strings below must give every event in the exact
// order in which the test writes it.
struct RoundsCase {
  const char* name;
  ZrRoundLimits limits;
  // Each round's answers: "a" answers with the fingerprint "1", "a=2"
  // with "2".
  std::vector<std::vector<std::string>> rounds;
  // Per round, what was said, in order: "+a" appeared, "~a" changed, "^a"
  // back, "!a" turned away, "-a" gone, "xa" forgotten; rounds joined by "|".
  const char* said;
  const char* kept;  // the identities in the book at the end
  int64_t turnedAway;
  int64_t forgotten;
};

// googletest finds this by its name and arguments, and prints the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const RoundsCase& c, std::ostream* out) {
  *out << c.name;
}

// The arguments are the capacity, then the missed rounds until a device is gone, then those until
// it is forgotten, where 0 turns forgetting off.
ZrRoundLimits Limits(size_t capacity, int goneAfter, int forgetAfter) {
  ZrRoundLimits limits;
  limits.capacity = capacity;
  limits.goneAfter = goneAfter;
  limits.forgetAfter = forgetAfter;
  return limits;
}

// Traced for Limits(2, 2, 4): a and b fill the book in round 1, so c is turned away in round 2. By
// then a has missed one round. It is gone at the end of round 3 with two missed and forgotten at
// the end of round 5 with four, and c finds room in round 6. A gone device still takes up its
// place until it is forgotten.
const RoundsCase kCases[] = {
    {"AppearOnceThenTheSameAnswerSaysNothing",
     Limits(10, 3, 0),
     {{"a", "b"}, {"a", "b"}},
     "+a +b|",
     "a b",
     0,
     0},
    {"AnotherFingerprintIsAChangeWithinARoundToo",
     Limits(10, 3, 0),
     {{"a", "a=2"}, {"a=2"}, {"a"}},
     "+a ~a||~a",
     "a",
     0,
     0},
    {"GoneAfterTheMissedRoundsOnceAndBackWhenItAnswers",
     Limits(10, 2, 0),
     {{"a", "b"}, {"b"}, {"b"}, {"b"}, {"a=2", "b"}},
     "+a +b||-a||^a ~a",
     "a b",
     0,
     0},
    {"NewIdentitiesBeyondTheCapacityAreTurnedAwayEachTime",
     Limits(3, 3, 0),
     {{"a", "b", "c", "d", "e"}, {"d", "b"}},
     "+a +b +c !d !e|!d",
     "a b c",
     3,
     0},
    {"SilentLongEnoughIsForgottenAndMakesRoom",
     Limits(2, 2, 4),
     {{"a", "b"}, {"b", "c"}, {"b"}, {"b"}, {"b"}, {"c"}},
     "+a +b|!c|-a||xa|+c",
     "b c",
     1,
     1},
    {"AnAnswerStartsTheCountAfresh",
     Limits(10, 2, 3),
     {{"a"}, {}, {}, {"a"}, {}, {}, {}},
     "+a||-a|^a||-a|xa",
     "",
     0,
     1},
    {"ForgottenAsItIsGoneWhenBothLimitsAreEqual",
     Limits(10, 1, 1),
     {{"a"}, {}, {"a"}},
     "+a|-a xa|+a",
     "a",
     0,
     1},
    {"NothingIsForgottenWhenForgettingIsOff",
     Limits(10, 3, 0),
     {{"a"}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
     "+a|||-a||||||||",
     "a",
     0,
     0},
};

class Rounds : public ::testing::TestWithParam<RoundsCase> {};

TEST_P(Rounds, SayWhatEachAnswerAndEachRoundsEndMeans) {
  const RoundsCase& c = GetParam();
  ASSERT_TRUE(ZrRoundLimitsValid(c.limits));
  ZrRounds<int> book(c.limits);
  std::string said;
  for (size_t round = 0; round < c.rounds.size(); ++round) {
    if (round > 0) said += "|";
    std::string line;
    // Puts a space before each event but the first, so that a round in which nothing is said stays
    // empty between its bars.
    const auto say = [&line](char what, const std::string& identity) {
      line += (line.empty() ? "" : " ") + std::string(1, what) + identity;
    };
    for (const std::string& answer : c.rounds[round]) {
      const size_t equals = answer.find('=');
      // Without an equals sign the position is npos, and substr then takes the whole answer as the
      // identity.
      const std::string identity = answer.substr(0, equals);
      const std::string fingerprint = equals == std::string::npos ? "1" : answer.substr(equals + 1);
      const auto sighting = book.Seen(identity, fingerprint);
      // The order of these checks is the order in the expected strings: a device that returns with
      // a new fingerprint reads "^a ~a". A null slot means that the book was full and kept
      // nothing.
      if (sighting.slot == nullptr) say('!', identity);
      if (sighting.appeared) say('+', identity);
      if (sighting.back) say('^', identity);
      if (sighting.changed) say('~', identity);
      if (sighting.slot != nullptr) {
        EXPECT_EQ(sighting.slot->fingerprint, fingerprint);
      }
    }
    // Devices that answered were marked by Seen, so this call is what counts the misses of the
    // others. When both limits fall in the same round, gone is told before forgotten, as in "-a
    // xa".
    book.EndRound([&](const std::string& identity, auto&) { say('-', identity); },
                  [&](const std::string& identity, auto&) { say('x', identity); });
    said += line;
  }
  EXPECT_EQ(said, c.said);
  std::string kept;
  for (const auto& [identity, slot] : book.Devices()) kept += (kept.empty() ? "" : " ") + identity;
  EXPECT_EQ(kept, c.kept);
  EXPECT_EQ(book.TurnedAway(), c.turnedAway);
  EXPECT_EQ(book.Forgotten(), c.forgotten);
}

// The name becomes part of the test's name, so googletest requires it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Rounds, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rounds, ADeviceRestoredAsGoneIsBackWhenItAnswersAndOneAnsweringCanGo) {
  ZrRounds<std::string> book(Limits(10, 2, 0));
  // The last argument says whether the device was gone when it was stored. The device a starts as
  // gone and b as answering.
  ASSERT_NE(book.Restore("a", "kept a", "1", true), nullptr);
  ASSERT_NE(book.Restore("b", "kept b", "1", false), nullptr);
  // An identity already in the book is not restored twice; the null result says so.
  EXPECT_EQ(book.Restore("b", "again", "1", false), nullptr);
  const auto a = book.Seen("a", "1");
  // A restored device is already known, so its first answer makes it back and not new. The
  // fingerprint equals the stored one, so nothing has changed either.
  EXPECT_TRUE(a.back);
  EXPECT_FALSE(a.appeared);
  EXPECT_FALSE(a.changed);
  EXPECT_EQ(a.slot->entry, "kept a");
  std::vector<std::string> gone;
  for (int round = 0; round < 3; ++round) {
    book.Seen("a", "1");
    book.EndRound([&](const std::string& identity, auto&) { gone.push_back(identity); },
                  [](const std::string&, auto&) {});
  }
  // The device b never answers and is gone after its second missed round. The third round does not
  // report it again, and a answers each time, so it stays.
  EXPECT_EQ(gone, std::vector<std::string>{"b"});
}

TEST(Rounds, LimitsOutsideTheirRangesAreNotValid) {
  EXPECT_TRUE(ZrRoundLimitsValid(ZrRoundLimits{}));
  // A book keeps by default as many devices as one discovery does.
  EXPECT_EQ(ZrRoundLimits{}.capacity, static_cast<size_t>(ZrDiscoveryOptions{}.maxDevices));
  EXPECT_FALSE(ZrRoundLimitsValid(Limits(0, 3, 0)));
  EXPECT_FALSE(ZrRoundLimitsValid(Limits(1, 0, 0)));
  EXPECT_FALSE(ZrRoundLimitsValid(Limits(1, kZrMaxGoneAfter + 1, 0)));
  // A device may not be forgotten before it is gone: 2 is below 3 and refused, while equal limits
  // are fine. A forgetting limit of 0 is exempt, since it switches forgetting off.
  EXPECT_FALSE(ZrRoundLimitsValid(Limits(1, 3, 2)));
  EXPECT_TRUE(ZrRoundLimitsValid(Limits(1, 3, 3)));
  EXPECT_FALSE(ZrRoundLimitsValid(Limits(1, 3, kZrMaxForgetAfter + 1)));
}

}  // namespace
