// Number forms, text helpers and the field reader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/kabinet.h"
#include "tests/machine.h"

using namespace kabinet;

namespace {

// The first place holds a minus sign or a blank, so each expected text keeps its leading blank. No
// zero stands before a point, and an exponent has a sign and three digits. 9999999999999998 still
// fits in 16 digits, while 1e16 needs 17 and becomes 1E+016.
TEST(FormatNumber, WritesTheOldForms) {
  const struct {
    double value;
    const char* form;
  } cases[] = {
      {7, " 7"},
      {-12, "-12"},
      {0, " 0"},
      {2.5, " 2.5"},
      {100 * (1.0 / 3), " 33.33333333333333"},
      {0.5, " .5"},
      {-0.5, "-.5"},
      {0.05, " 5E-002"},
      {0.1, " .1"},
      {0.125, " .125"},
      {9999999999999998.0, " 9999999999999998"},
      {1e16, " 1E+016"},
      {-1.5e20, "-1.5E+020"},
      {123456.75, " 123456.75"},
      {32767, " 32767"},
      {1.0 / 3, " .3333333333333333"},
      {1.7976931348623157e308, " 1.797693134862316E+308"},
      {4.9e-324, " 4.940656458412465E-324"},
      // Guards the bytes of an uninitialised buffer that these printed.
      {HUGE_VAL, " INF"},
      {-HUGE_VAL, "-INF"},
      {std::nan(""), " NAN"},
      {-std::nan(""), " NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.value).bytes(), c.form) << c.value;
}

// A tie goes to the even neighbour, and the range applies to the rounded value: 32767.4 becomes
// 32767 and passes, -32768.5 ties to -32768 and passes, but 32767.5 ties to 32768 and ends the
// program with error 6.
TEST(WholeNumber, RoundsHalvesToEvenAndOverflowsOutside16Bits) {
  kabinet::testing::fresh_machine();  // for the error reports
  const struct {
    double value;
    int whole;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4, 2}, {2.6, 3}, {32767.4, 32767}, {-32768.5, -32768}};
  for (const auto& c : cases) EXPECT_EQ(whole_number(c.value), c.whole) << c.value;
  EXPECT_EXIT(whole_number(32767.5), ::testing::ExitedWithCode(6), "");
  EXPECT_EXIT(whole_number(-32769), ::testing::ExitedWithCode(6), "");
  // NaN is neither below nor above a limit, so a range check made only of such comparisons would
  // let it through.
  for (const double value : {HUGE_VAL, -HUGE_VAL, std::nan("")})
    EXPECT_EXIT(whole_number(value), ::testing::ExitedWithCode(6), "") << value;
}

TEST(Fields, TextFieldsTakeQuotesCommasAndTrailingBlanks) {
  Fields words{Text("first,second")};
  EXPECT_EQ(next_text_field(words).bytes(), "first");
  EXPECT_EQ(next_text_field(words).bytes(), "second");
  EXPECT_EQ(next_text_field(words).bytes(), "");

  // Blanks around the quotes are dropped and the comma inside them is text, so the field ends at
  // the second comma. The unquoted field after it loses only its leading blank.
  Fields quoted{Text(" \"a, b\"  , rest  ")};
  EXPECT_EQ(next_text_field(quoted).bytes(), "a, b");
  EXPECT_EQ(next_text_field(quoted).bytes(), "rest  ");

  Fields leading{Text("\t\n  name  ")};
  EXPECT_EQ(next_text_field(leading).bytes(), "name  ");

  Fields open_quote{Text("\"never closed, at all")};
  EXPECT_EQ(next_text_field(open_quote).bytes(), "never closed, at all");
}

// Reading stops where the text can no longer extend a number: 4e gives 4, and 2d2 gives 200 since
// d also marks an exponent. A &H value is a signed 16-bit pattern, so &hffff is 65535 - 65536 =
// -1, while &H10000 needs a 17th bit and is error 6.
TEST(Fields, NumberFieldsReadTheLongestNumberPrefix) {
  kabinet::testing::fresh_machine();  // for the error reports
  const struct {
    const char* line;
    double value;
  } cases[] = {
      {"12abc", 12}, {"abc", 0},  {"", 0},      {"  -3.5", -3.5}, {"+7", 7},      {"1.5E3", 1500},
      {"2d2", 200},  {"4e", 4},   {"&H1F", 31}, {"&hffff", -1},   {"&O17", 15},   {"&B101", 5},
      {"&X1", 0},    {".5", 0.5}, {"-", 0},     {"7.", 7},        {"1e-2", 0.01}, {"19 , 3", 19},
  };
  for (const auto& c : cases) {
    Fields fields{Text(c.line)};
    EXPECT_DOUBLE_EQ(next_number_field(fields), c.value) << c.line;
  }
  Fields two{Text("19 , 3")};
  next_number_field(two);
  EXPECT_DOUBLE_EQ(next_number_field(two), 3);
  EXPECT_DOUBLE_EQ(val(Text("  42 apples")), 42);
  Fields too_big{Text("&H10000")};
  EXPECT_EXIT(next_number_field(too_big), ::testing::ExitedWithCode(6), "");
}

TEST(TextHelpers, CutJoinAndCompareBytes) {
  const Text& word = "Привет"_t;
  EXPECT_EQ(word.size(), 6u);
  EXPECT_EQ(word[0], 0x8F);  // П in code page 866
  EXPECT_EQ(left(word, 2), Text("\x8F\xE0"));
  EXPECT_EQ(left(word, 99), word);
  EXPECT_EQ(right(word, 1), Text("\xE2"));
  // Positions count from 1. Position 7 lies just past the six bytes and gives an empty text, not
  // an error.
  EXPECT_EQ(mid(word, 2, 2), Text("\xE0\xA8"));
  EXPECT_EQ(mid(word, 7), Text());
  EXPECT_EQ(mid(word, 5), Text("\xA5\xE2"));
  EXPECT_EQ(len(space(3)), 3);
  EXPECT_EQ(asc(chr(200)), 200);
  EXPECT_LT(Text("ab"), Text("abc"));
  EXPECT_LT(Text("z"), Text("\x80"));  // bytes compare as unsigned values
  EXPECT_EQ("a"_t + "б"_t, Text("a\xA1"));
}

TEST(TextHelpers, ArgumentErrors) {
  kabinet::testing::fresh_machine();  // for the error reports
  EXPECT_EXIT(left("a"_t, -1), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(right("a"_t, -1), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(mid("a"_t, 0), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(mid("a"_t, 1, -1), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(chr(256), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(asc(Text()), ::testing::ExitedWithCode(5), "");
}

TEST(TextHelpers, JoiningPast32767BytesIsErrorFifteenAtTheJoin) {
  kabinet::testing::fresh_machine();
  const Text half(std::string(16384, 'x'));
  EXPECT_EQ((half + Text(std::string(16383, 'y'))).size(), 32767u);
  // The report names the line of the call, so nothing may be put between this line and the next.
  // The failing join runs in a child process, and the parent then reads the report from the screen
  // they share.
  const int line = __LINE__ + 1;  // the line of the failing call
  EXPECT_EXIT(half + half, ::testing::ExitedWithCode(15), "");
  EXPECT_NE(kabinet::testing::screen_row(2).find("Error 15  at pgm-ctr: " + std::to_string(line) + " "),
            std::string::npos);
}

}  // namespace
