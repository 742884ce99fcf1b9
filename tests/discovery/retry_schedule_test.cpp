// The retry schedule as arithmetic: when each send of a discovery goes out,
// for policies written out by hand, and which policies are refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zrcomm/retry.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "reason_matchers.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The arguments stand in the order of the tables below: retries, first interval in ms, growth,
// jitter.
ZrRetryPolicy Policy(int retries, int firstMs, double growth, double jitter) {
  ZrRetryPolicy policy;
  policy.retries = retries;
  policy.firstMs = firstMs;
  policy.growth = growth;
  policy.jitter = jitter;
  return policy;
}

// 0, 1, ... count - 1.
std::vector<int> Counting(int count) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(i);
  return values;
}

TEST(RetrySchedule, WithoutJitterTheTimesAreTheGrowingIntervalsAddedUp) {
  struct Case {
    const char* name;
    ZrRetryPolicy policy;
    int deadlineMs;
    std::vector<int> times;
  };
  // Growth 1.5 from 40 ms gives intervals of 40, 60, 90 and 135, which add up to 40, 100, 190 and
  // 325. The first send is always at 0 and is not counted as a retry, so 100 retries make 101
  // times. A time must lie before the deadline to stay: 700 is kept with a deadline of 701 and
  // dropped with 700.
  const Case cases[] = {
      {"no retries", Policy(0, 100, 2, 0), 10000, {0}},
      {"doubling", Policy(3, 100, 2, 0), 10000, {0, 100, 300, 700}},
      {"even", Policy(3, 100, 1, 0), 10000, {0, 100, 200, 300}},
      {"growth 1.5", Policy(4, 40, 1.5, 0), 10000, {0, 40, 100, 190, 325}},
      {"deadline right after the last", Policy(3, 100, 2, 0), 701, {0, 100, 300, 700}},
      {"deadline on a retry leaves it out", Policy(3, 100, 2, 0), 700, {0, 100, 300}},
      {"deadline before the first retry", Policy(3, 100, 2, 0), 50, {0}},
      {"deadline of 1 ms keeps the first send", Policy(3, 100, 2, 0), 1, {0}},
      {"deadline 0 leaves nothing", Policy(3, 100, 2, 0), 0, {}},
      {"the most retries, 1 ms apart", Policy(100, 1, 1, 0), 1000000, Counting(101)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The seed is arbitrary here, because a jitter of 0 leaves it nothing to change.
    EXPECT_THAT(ZrRetryTimes(c.policy, c.deadlineMs, 1), ElementsAreArray(c.times));
  }
}

TEST(RetrySchedule, JitterScalesEachIntervalWithinItsBoundsAndKeepsTheOrder) {
  struct Case {
    const char* name;
    ZrRetryPolicy policy;
  };
  const Case cases[] = {
      {"a quarter", Policy(5, 100, 2, 0.25)},
      {"the most jitter", Policy(5, 100, 2, 0.9)},
      {"even intervals", Policy(8, 20, 1, 0.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double jitter = c.policy.jitter;
    double smallestFirst = std::numeric_limits<double>::max();
    double largestFirst = 0;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      // The deadline lies far beyond the longest schedule of these policies, so it cuts nothing
      // and the number of times depends on the retries alone.
      const std::vector<int> times = ZrRetryTimes(c.policy, 1000000, seed);
      ASSERT_EQ(times.size(), static_cast<size_t>(c.policy.retries) + 1);
      ASSERT_EQ(times[0], 0);
      // Each time is the jittered sum rounded down, so an interval may be
      // off its exact value by the rounding of both of its ends.
      double nominal = c.policy.firstMs;
      for (size_t i = 1; i < times.size(); ++i) {
        const int interval = times[i] - times[i - 1];
        EXPECT_GT(interval, 0);
        // For the second interval of "a quarter" the nominal length is 200, so the bounds are 150
        // and 250, widened by 1 each to 149 and 251.
        EXPECT_GE(interval, std::floor(nominal * (1 - jitter)) - 1);
        EXPECT_LE(interval, std::ceil(nominal * (1 + jitter)) + 1);
        // The nominal length grows from the unjittered value. Jitter scales each interval by
        // itself and does not carry over into the next one.
        nominal *= c.policy.growth;
      }
      smallestFirst = std::min(smallestFirst, static_cast<double>(times[1]));
      largestFirst = std::max(largestFirst, static_cast<double>(times[1]));
    }
    // Over many seeds the factor reaches well into both halves of its range.
    const double first = c.policy.firstMs;
    // For 100 ms and a jitter of 0.25, some seed must give less than 87.5 and some seed more than
    // 112.5. A jitter that was never applied, or went one way only, would pass the bounds above
    // but fail here.
    EXPECT_LT(smallestFirst, first * (1 - jitter / 2));
    EXPECT_GT(largestFirst, first * (1 + jitter / 2));
  }
}

TEST(RetrySchedule, TheSameSeedGivesTheSameTimesAndOthersDiffer) {
  const ZrRetryPolicy policy = Policy(6, 250, 2, 0.25);
  std::set<std::vector<int>> schedules;
  // Small neighbouring seeds stand beside large ones, up to all bits set, so a generator that
  // ignores part of the seed is likely to show up as a repeated schedule.
  for (uint64_t seed : {1ull, 2ull, 3ull, 42ull, 0x9E3779B97F4A7C15ull, ~0ull}) {
    const std::vector<int> times = ZrRetryTimes(policy, 1000000, seed);
    EXPECT_EQ(ZrRetryTimes(policy, 1000000, seed), times) << "seed " << seed;
    schedules.insert(times);
  }
  // The set drops equal schedules, so its size is the number of distinct ones.
  EXPECT_EQ(schedules.size(), 6u) << "six seeds gave fewer distinct schedules";
}

TEST(RetrySchedule, ADeadlineCutsTheJitteredScheduleAndKeepsWhatComesBefore) {
  const ZrRetryPolicy policy = Policy(10, 100, 1.5, 0.25);
  for (uint64_t seed = 1; seed <= 50; ++seed) {
    const std::vector<int> whole = ZrRetryTimes(policy, 1000000, seed);
    // The expected times are cut out of the whole schedule by hand. This holds only if the
    // deadline has no influence on the jitter drawn for the sends before it. A deadline of 1
    // leaves just the send at 0.
    for (int deadline : {1, 150, 400, 1000, 5000}) {
      std::vector<int> expected;
      for (int t : whole) {
        if (t < deadline) expected.push_back(t);
      }
      EXPECT_EQ(ZrRetryTimes(policy, deadline, seed), expected)
          << "seed " << seed << ", deadline " << deadline;
    }
  }
}

TEST(RetryPolicy, ValuesOutOfRangeAreRefusedWithTheValueNamed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    ZrRetryPolicy policy;
    const char* member;  // as the reason names it
    const char* value;   // as the reason quotes it
    bool integer;
  };
  // Each policy has a single bad value among good ones, so the reason can only be about that one.
  // The whole numbers lie one step outside their ranges. NaN needs its own rows because every
  // ordered comparison with it is false, so a test for "too small or too large" would let it
  // through.
  const Case cases[] = {
      {Policy(-1, 250, 2, 0.25), "retries", "-1", true},
      {Policy(101, 250, 2, 0.25), "retries", "101", true},
      {Policy(2, 0, 2, 0.25), "interval", "0", true},
      {Policy(2, 600001, 2, 0.25), "interval", "600001", true},
      {Policy(2, 250, 0.5, 0.25), "growth", "0.5", false},
      {Policy(2, 250, 16.5, 0.25), "growth", "16.5", false},
      {Policy(2, 250, nan, 0.25), "growth", "nan", false},
      {Policy(2, 250, 2, -0.1), "jitter", "-0.1", false},
      {Policy(2, 250, 2, 0.95), "jitter", "0.95", false},
      {Policy(2, 250, 2, nan), "jitter", "nan", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + c.value);
    const ZrStatus status = ZrCheckRetryPolicy(c.policy);
    EXPECT_EQ(status.code, ZrErrc::kInvalidArgument);
    EXPECT_THAT(status.reason, HasSubstr(c.member));
    // A whole number stands alone; a fraction may be followed by zeros.
    if (c.integer) {
      // A plain substring would not do here: "0" is also found inside a limit such as 600000,
      // should the reason quote one.
      EXPECT_THAT(status.reason, zrtest::NamesNumber(c.value));
    } else {
      EXPECT_THAT(status.reason, HasSubstr(c.value));
    }
  }
}

TEST(RetryPolicy, TheEdgesOfEveryRangeAreAccepted) {
  // Together with the refused values above, this pins the ranges: 0 to 100 retries, a first
  // interval of 1 to 600000 ms, growth from 1 to 16 and jitter from 0 to 0.9, with both ends
  // included. The default policy has to pass as well.
  const ZrRetryPolicy policies[] = {
      ZrRetryPolicy{},          Policy(0, 250, 2, 0.25),    Policy(100, 250, 2, 0.25),
      Policy(2, 1, 2, 0.25),    Policy(2, 600000, 2, 0.25), Policy(2, 250, 1, 0.25),
      Policy(2, 250, 16, 0.25), Policy(2, 250, 2, 0),       Policy(2, 250, 2, 0.9),
  };
  for (const ZrRetryPolicy& policy : policies) {
    const ZrStatus status = ZrCheckRetryPolicy(policy);
    EXPECT_TRUE(status.ok()) << status.reason;
    // An accepted policy leaves no text behind, so a reason that is not empty means a refusal.
    EXPECT_TRUE(status.reason.empty());
  }
}

}  // namespace
