// The time of day on a virtual clock, and the random generator.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/kabinet.h"
#include "tests/machine.h"

using namespace kabinet;

namespace {

// ASSERT_TRUE leaves only this helper, so an impossible date fails the test but the caller still
// runs on, with the clock not set.
void set_clock(Adapter& adapter, int year, int month, int day, int hour, int minute, int second, int hundredths) {
  uint64_t units = 0;
  ASSERT_TRUE(platform::clock_units_of(year, month, day, hour, minute, second, hundredths, units));
  platform::set_virtual_clock(adapter, units);
}

TEST(Clock, TimeTextRoundsToTheNearestSecondWithoutTouchingTheDate) {
  Adapter& adapter = kabinet::testing::fresh_machine();
  const struct {
    int hour, minute, second, hundredths;
    const char* time;
  } cases[] = {
      {23, 59, 59, 62, "00:00:00"}, {9, 7, 3, 20, "09:07:03"},   {9, 7, 3, 49, "09:07:03"},
      {9, 7, 3, 50, "09:07:04"},    {9, 59, 59, 50, "10:00:00"}, {0, 0, 0, 0, "00:00:00"},
  };
  // Half a second or more rounds up and carries, as 9:59:59.50 gives 10:00:00. The carry stops
  // short of the date: 23:59:59.62 reads 00:00:00, still on 12-31-1999.
  for (const auto& c : cases) {
    set_clock(adapter, 1999, 12, 31, c.hour, c.minute, c.second, c.hundredths);
    EXPECT_EQ(time_text().bytes(), c.time);
    EXPECT_EQ(date_text().bytes(), "12-31-1999");
  }
}

TEST(Clock, DateTextIsMonthDayYear) {
  Adapter& adapter = kabinet::testing::fresh_machine();
  set_clock(adapter, 2024, 2, 29, 8, 0, 0, 0);
  EXPECT_EQ(date_text().bytes(), "02-29-2024");
  uint64_t units = 0;
  EXPECT_FALSE(platform::clock_units_of(2023, 2, 29, 8, 0, 0, 0, units));
}

TEST(Clock, TimerCountsWholeTicksSinceMidnight) {
  Adapter& adapter = kabinet::testing::fresh_machine();
  set_clock(adapter, 2000, 1, 1, 0, 0, 0, 5);
  EXPECT_LT(timer(), 0.06);
  EXPECT_EQ(timer(), 0.0);  // 0.05 s is still within the first tick
  // 0.06 s is past one tick of about 0.0549 s and short of two, so the count is 1.
  set_clock(adapter, 2000, 1, 1, 0, 0, 0, 6);
  EXPECT_DOUBLE_EQ(timer(), 0.054925493219799);
  // 86399.99 s is about 1573039.86 ticks, and the fraction is dropped.
  set_clock(adapter, 2000, 1, 1, 23, 59, 59, 99);
  EXPECT_DOUBLE_EQ(timer(), 1573039 * 0.054925493219799);  // the last tick of the day
}

TEST(Random, SeedOneGivesTheKnownFirstValue) {
  kabinet::testing::fresh_machine();
  randomize(1);
  // The value is the state without its lowest bit, over 2^31: 3D800001 gives 1EC00000, and
  // 515899392 / 2147483648 = 0.240234375.
  EXPECT_EQ(rnd(), 0.240234375);  // state 3D800001
  const double second = rnd();
  // The same seed must replay the sequence, so the second value is compared as well as the first.
  randomize(1);
  EXPECT_EQ(rnd(), 0.240234375);
  EXPECT_EQ(rnd(), second);
}

TEST(Random, StartsFromAllOnes) {
  kabinet::testing::fresh_machine();
  // Before any randomize the state is FFFFFFFF.
  const uint32_t next = 0xFFFFFFFFu * 134775813u + 1u;
  // FFFFFFFF acts as -1 in 32 bits, so next is 2^32 - 134775812 = 4160191484 and the value is
  // about 0.9686.
  EXPECT_EQ(rnd(), static_cast<double>(next >> 1) / 2147483648.0);
}

}  // namespace
