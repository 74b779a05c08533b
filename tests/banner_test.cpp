// banner under the harness: each frame is the padded message rotated by the number of steps,
// in ten bands of colour 1, 9, 3, 11, 15, 15, 11, 3, 9, 1 on black.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp866.h"
#include "tests/script_run.h"

using kabinet::testing::run_script;

namespace {

// Two hex digits stand for one cell and eight cells make a band, so the row is 160 characters for
// 80 columns.
const std::string band_attributes = [] {
  std::string row;
  for (const char* colour : {"01", "09", "03", "0B", "0F", "0F", "0B", "03", "09", "01"})
    for (int cell = 0; cell < 8; ++cell) row += colour;
  return row;
}();

// The message is padded or cut to 80 characters, then turned left. Rotating code points rather
// than UTF-8 bytes keeps a Cyrillic letter in one cell. The count wraps at 80: 81 steps look like
// 1, and "abc" after 4 steps is 76 blanks, "abc" and one blank.
std::string frame(std::u32string message, int steps) {
  message.resize(80, U' ');
  const std::u32string rotated = message.substr(steps % 80) + message.substr(0, steps % 80);
  std::string utf8;
  for (const char32_t c : rotated) kabinet::append_utf8(utf8, c);
  return utf8;
}

std::string utf8(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) kabinet::append_utf8(out, c);
  return out;
}

std::string blank_row() { return std::string(80, ' '); }

TEST(Banner, FramesAreTheMessageRotatedByTheStepCount) {
  const std::u32string eighty = U"Восемьдесят знаков ровно: ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz ";
  ASSERT_EQ(eighty.size(), 80u);
  const struct {
    const char* name;
    std::u32string message;
    int steps;
  } cases[] = {
      {"first_picture", U"Привет, мир", 1}, {"after_five", U"Привет", 5},     {"empty", U"", 3},
      {"eighty_no_gap", eighty, 79},        {"eighty_back_home", eighty, 80}, {"full_turn_and_one", U"Кабинет", 81},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string typed = c.message == U"Привет, мир" ? "\"Привет, мир\"" : utf8(c.message);
    // Enter already brings the first step, so the script asks for one tick fewer than the steps
    // expected: 80 steps take 79 ticks.
    const auto run = run_script(
        "banner", "type " + typed + "\nkey Enter\nticks " + std::to_string(c.steps - 1) + "\nsnap s\nkey Esc\nexit\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.text("s").at(0), frame(c.message, c.steps));
    // The colours belong to the columns and not to the letters, so the same attributes are
    // expected at every step count.
    EXPECT_EQ(run.attributes("s").at(0), band_attributes);
  }
}

TEST(Banner, PromptIsShownAsWritten) {
  const auto run = run_script("banner", "snap s\nkey Esc\nkey Enter\nkey Esc\nexit\n");
  // The prompt takes 19 columns, and 61 blanks fill the row.
  EXPECT_EQ(run.text("s").at(0), utf8(U"Введите сообщение :") + std::string(61, ' '));
}

TEST(Banner, MessageIsTheFirstFieldAndALongOneKeepsItsFirst80) {
  const std::string long_message(100, 'm');
  // A row of equal letters looks the same at any rotation, so this checks the cut alone. The echo
  // starts after the 19 columns of the prompt: 119 characters fill one row and 39 columns of the
  // next.
  const auto cut = run_script("banner", "type " + long_message + "\nkey Enter\nsnap s\nkey Esc\nexit\n");
  EXPECT_EQ(cut.text("s").at(0), std::string(80, 'm'));
  // The echo of the typed line that wrapped stays below the marquee.
  EXPECT_EQ(cut.text("s").at(1), std::string(19 + 20, 'm') + std::string(41, ' '));

  // The blanks before the field are dropped and the comma ends it.
  const auto field = run_script("banner", "type   first, second\nkey Enter\nsnap s\nkey Esc\nexit\n");
  EXPECT_EQ(field.text("s").at(0), frame(U"first", 1));
}

TEST(Banner, OtherKeysAreTakenOnePerStepAndEscEndsAtTheNextStep) {
  const auto run =
      run_script("banner", "type abc\nkey Enter\ntype xyz\nkey Esc\nticks 3\nsnap fourth\nticks 1\nended\nsnap s\n");
  EXPECT_EQ(run.status, 0) << run.errors;                 // ended at the fifth step
  EXPECT_EQ(run.text("fourth").at(0), frame(U"abc", 4));  // x, y and z each took a step
  EXPECT_EQ(run.text("s").at(0), frame(U"abc", 4));       // the step that read Esc drew nothing
  EXPECT_EQ(run.text("s").at(2), blank_row());
}

TEST(Banner, TheSameScriptGivesTheSameSnapshots) {
  const std::string script = "type Повтор\nkey Enter\nticks 37\nsnap s\ntype q\nticks 5\nsnap t\n";
  const auto first = run_script("banner", script);
  const auto second = run_script("banner", script);
  for (const char* snap : {"s", "t"}) {
    EXPECT_EQ(first.text(snap), second.text(snap));
    EXPECT_EQ(first.attributes(snap), second.attributes(snap));
  }
  // One step at Enter, then 37 and 5 ticks; the q uses one of those steps and adds none.
  EXPECT_EQ(first.text("t").at(0), frame(U"Повтор", 43));
}

}  // namespace
