// coins under the harness: every picture of the solution for one to three coins, the ready
// line, "Завершено!", Esc, the counts that cannot be played, and the display at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pictures.h"
#include "tests/script_run.h"

using kabinet::testing::Display;
using kabinet::testing::Picture;
using kabinet::testing::run_script;
using kabinet::testing::same_picture;

namespace {

// The pegs of coins 1 to N, 0 left to 2 right.
using Position = std::vector<int>;

// The screen blanked, then the coins from the largest down, each a bar 20L + 1 wide and 15 high
// on its peg's stack, centred on x = 150, 300, 450.
Picture coin_picture(const Position& pegs) {
  Picture picture;
  int height[3] = {};
  for (int coin = static_cast<int>(pegs.size()); coin >= 1; --coin) {
    const int peg = pegs[coin - 1], h = ++height[peg];
    picture.fill(150 * (peg + 1) - 10 * coin, 266 - 15 * h, 150 * (peg + 1) + 10 * coin, 280 - 15 * h,
                 static_cast<uint8_t>(coin & 15));
  }
  return picture;
}

struct Solution {
  int coins;
  std::vector<Position> positions;  // before the first move, then after each move
};

// The keys that advance: any key, two-byte ones included.
const char* const advancing_keys[] = {"key Enter", "type x",   "key Up", "key F1",
                                      "key Tab",   "key Down", "type 7", "key End"};

TEST(Coins, ShowsEveryPositionOfTheSolutionOneAKey) {
  const Solution solutions[] = {
      {1, {{0}, {2}}},
      {2, {{0, 0}, {1, 0}, {1, 2}, {2, 2}}},
      {3, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 1, 2}, {0, 1, 2}, {0, 2, 2}, {2, 2, 2}}},
  };
  for (const Solution& solution : solutions) {
    SCOPED_TRACE(std::to_string(solution.coins) + " coins");
    std::string script = "type " + std::to_string(solution.coins) + "\nsnap prompt\nkey Enter\nsnap ready\n";
    for (std::size_t picture = 0; picture < solution.positions.size(); ++picture)
      script += std::string(advancing_keys[picture]) + "\nsnap picture" + std::to_string(picture) + "\n";
    script += "key Esc\nended\nsnap end\n";
    const auto run = run_script("coins", script);
    ASSERT_EQ(run.status, 0) << run.errors;

    Picture prompt;  // the prompt in light cyan, the count typed, the line editor's cursor after it
    prompt.text(1, 1, "Введите кол-во кружков: " + std::to_string(solution.coins), 11);
    prompt.fill(25 * 8, 0, 25 * 8 + 7, 13, 15);
    EXPECT_TRUE(same_picture(run.pixels("prompt"), prompt));

    Picture ready;
    ready.text(1, 36, "Нажмите ENTER.", 10);
    EXPECT_TRUE(same_picture(run.pixels("ready"), ready));

    for (std::size_t picture = 0; picture < solution.positions.size(); ++picture) {
      SCOPED_TRACE("picture " + std::to_string(picture + 1));
      Picture expected = coin_picture(solution.positions[picture]);
      if (picture + 1 == solution.positions.size())
        expected.text(2, 1, std::string(33, ' ') + "Завершено!", 13);  // over the last picture
      EXPECT_TRUE(same_picture(run.pixels("picture" + std::to_string(picture)), expected));
    }
    // Started from text mode, it goes back to text mode at its end, on a cleared screen.
    EXPECT_EQ(run.text("end").at(0), std::string(80, ' '));
  }
}

TEST(Coins, EscAtAnyWaitOfTheStepsEndsAtOnce) {
  for (const char* before_esc : {"", "key Enter\n", "key Enter\nkey Enter\nkey Enter\n"}) {
    SCOPED_TRACE(before_esc);
    const auto run = run_script("coins", std::string("type 2\nkey Enter\n") + before_esc + "key Esc\nended\n");
    EXPECT_EQ(run.status, 0) << run.errors;
  }
}

TEST(Coins, StartedInTheGraphicsModeLeavesItsLastPicture) {
  const auto run =
      run_script("coins", "type 1\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nended\nsnap end\n", Display::graphics);
  ASSERT_EQ(run.status, 0) << run.errors;
  Picture expected = coin_picture({2});
  expected.text(2, 1, std::string(33, ' ') + "Завершено!", 13);
  EXPECT_TRUE(same_picture(run.pixels("end"), expected));
}

TEST(Coins, AFractionalCountIsRoundedHalfToEven) {
  // 2.5 coins are 2: four pictures, then the end.
  const auto run =
      run_script("coins", "type 2.5\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nended\n",
                 Display::graphics);
  EXPECT_EQ(run.status, 0) << run.errors;
  const auto three = run_script("coins", "type 3.5\nkey Enter\nkey Enter\nsnap first\n", Display::graphics);
  EXPECT_TRUE(same_picture(three.pixels("first"), coin_picture({0, 0, 0, 0})));
}

TEST(Coins, ACountThatCannotBeBuiltEndsWithSubscriptOutOfRange) {
  // Below 0 the coin table cannot be made; with 0 the first step reaches for coin 1.
  const auto negative = run_script("coins", "type -1\nkey Enter\nended\nsnap end\n", Display::graphics);
  EXPECT_EQ(negative.status, 9) << negative.errors;
  Picture report;  // on a line of its own after the typed line, in white
  report.text(3, 1, "Error 9  at pgm-ctr:", 15);
  EXPECT_EQ(negative.region("end", 0, 28, 160, 14), report.region(0, 28, 160, 14));
  const auto zero = run_script("coins", "type 0\nkey Enter\nkey Enter\nended\n");
  EXPECT_EQ(zero.status, 9) << zero.errors;
  const auto text = run_script("coins", "type coins\nkey Enter\nkey Enter\nended\n");
  EXPECT_EQ(text.status, 9) << text.errors;
  // A count is a whole number of 16 bits: beyond that the conversion overflows.
  const auto huge = run_script("coins", "type 40000\nkey Enter\nended\n");
  EXPECT_EQ(huge.status, 6) << huge.errors;
}

}  // namespace
