// The rule that bounds the web interface's device book: the capacity, the
// count of what was turned away, and devices forgotten after enough rounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/bounded_book.h"

namespace zrtool {
namespace {

struct Noted {
  std::vector<std::string> gone, forgotten;
};

// Rounds in which the named devices answer; what each round's end says.
Noted Rounds(BoundedBook<int>& book, const std::vector<std::vector<std::string>>& rounds) {
  Noted noted;
  for (const auto& answering : rounds) {
    bool made = false;
    for (const std::string& identity : answering) book.Seen(identity, &made);
    book.EndRound([&](const std::string& identity, auto&) { noted.gone.push_back(identity); },
                  [&](const std::string& identity, auto&) { noted.forgotten.push_back(identity); });
  }
  return noted;
}

TEST(UiBook, NewIdentitiesBeyondTheCapacityAreTurnedAwayAndCounted) {
  BookBound bound;
  bound.capacity = 3;
  BoundedBook<int> book(bound);
  bool made = false;
  for (const char* identity : {"a", "b", "c"}) {
    ASSERT_NE(book.Seen(identity, &made), nullptr);
    EXPECT_TRUE(made);
  }
  EXPECT_EQ(book.Seen("d", &made), nullptr);
  EXPECT_EQ(book.Seen("e", &made), nullptr);
  EXPECT_EQ(book.Seen("d", &made), nullptr);
  EXPECT_EQ(book.TurnedAway(), 3);
  // A device already known still answers into the full book.
  BoundedBook<int>::Slot* known = book.Seen("b", &made);
  ASSERT_NE(known, nullptr);
  EXPECT_FALSE(made);
  EXPECT_EQ(book.Devices().size(), 3u);
}

TEST(UiBook, DevicesSilentForEnoughRoundsAreGoneThenForgottenAndMakeRoom) {
  BookBound bound;
  bound.capacity = 2;
  bound.goneAfter = 2;
  bound.forgetAfter = 4;
  BoundedBook<int> book(bound);
  // "a" answers once, "b" every round; "c" is turned away while both are kept.
  const Noted noted = Rounds(book, {{"a", "b"}, {"b", "c"}, {"b"}, {"b"}, {"b"}});
  EXPECT_EQ(noted.gone, std::vector<std::string>{"a"});
  EXPECT_EQ(noted.forgotten, std::vector<std::string>{"a"});
  EXPECT_EQ(book.Forgotten(), 1);
  EXPECT_EQ(book.TurnedAway(), 1);
  ASSERT_EQ(book.Devices().size(), 1u);
  EXPECT_EQ(book.Devices().begin()->first, "b");
  bool made = false;
  EXPECT_NE(book.Seen("c", &made), nullptr);
  EXPECT_TRUE(made);
}

TEST(UiBook, ADeviceThatAnswersAgainStartsItsCountAfresh) {
  BookBound bound;
  bound.goneAfter = 2;
  bound.forgetAfter = 3;
  BoundedBook<int> book(bound);
  const Noted noted = Rounds(book, {{"a"}, {}, {}, {"a"}, {}, {}, {}});
  EXPECT_EQ(noted.gone, (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(noted.forgotten, std::vector<std::string>{"a"});
}

TEST(UiBook, NothingIsForgottenWhenForgettingIsOff) {
  BookBound bound;
  bound.forgetAfter = 0;
  BoundedBook<int> book(bound);
  std::vector<std::vector<std::string>> rounds(50);
  rounds[0] = {"a"};
  EXPECT_TRUE(Rounds(book, rounds).forgotten.empty());
  EXPECT_EQ(book.Devices().size(), 1u);
}

}  // namespace
}  // namespace zrtool
