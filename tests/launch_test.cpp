// run_program under the harness: the probe launches commands and other probes on its machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/script_run.h"

using kabinet::testing::padded;
using kabinet::testing::run_script;
using kabinet::testing::Script_options;

namespace {

// "ran ROW COLUMN SHOWN" as the probe prints it: the display's cursor right after run_program.
std::string ran_at(int row) { return padded("ran " + std::to_string(row) + "  1  0 "); }

TEST(RunProgram, ShowsWhatTheCommandWritesOnTheConsoleInCodePage866) {
  Script_options options;
  options.files = {{"greeting.txt", "Привет, мир\n"}};
  options.environment = {"WHO=Кабинет"};
  const std::string long_echo = "echo " + std::string(130, 'A');  // cut to 124 bytes: 119 of the A's
  const struct {
    const char* name;
    std::string command;
    std::vector<std::string> rows;  // what it shows below the typed line
  } cases[] = {
      {"a file of the program's folder, in UTF-8", "cat greeting.txt", {"Привет, мир"}},
      {"the environment, passed on", "echo \"$WHO\" 1", {"Кабинет 1"}},
      {"the interpreter's message for a missing name", "NOSUCH.EXE", {"sh: 1: NOSUCH.EXE: not found"}},
      {"no form, a bell, a carriage return", "printf 'x\\342\\202\\254\\a\\r\\ty\\n'", {"x??     y"}},
      {"the command cut to 124 bytes", long_echo, {std::string(80, 'A'), std::string(39, 'A')}},
      {"an empty command runs nothing", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string typed = "run," + c.command;
    const auto run = run_script("probe", "type " + typed + "\nkey Enter\nsnap s\n", options);
    EXPECT_EQ(run.status, 0) << run.errors;
    const auto screen = run.text("s");
    ASSERT_EQ(screen.size(), 25u);
    const std::size_t first = (2 + typed.size() + 79) / 80;  // the rows the prompt and the typed line take
    for (std::size_t row = 0; row < c.rows.size(); ++row) EXPECT_EQ(screen.at(first + row), padded(c.rows[row]));
    EXPECT_EQ(screen.at(first + c.rows.size()), ran_at(static_cast<int>(first + c.rows.size() + 1)));
  }
}

// Neither the harness's program nor a program it launches holds a descriptor it was not given:
// the harness is left one it should not pass on, and the probe opens one without close-on-exec.
TEST(RunProgram, AProgramHoldsItsStandardStreamsAndItsMachineAlone) {
  const auto run = run_script("probe",
                              "type strays\nkey Enter\ntype leak\nkey Enter\ntype strays\nkey Enter\n"
                              "type run,probe\nkey Enter\ntype strays\nkey Enter\nsnap s\ntype quit\nkey Enter\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  const auto screen = run.text("s");
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen.at(1), padded("strays 0 -1 "));
  const std::string leaked = screen.at(3).substr(0, screen.at(3).find_last_not_of(' ') + 1);
  ASSERT_EQ(leaked.substr(0, 7), "leaked ");
  EXPECT_EQ(screen.at(5), padded("strays 1  " + leaked.substr(7) + " "));
  EXPECT_EQ(screen.at(8), padded("strays 0 -1 "));
}

TEST(RunProgram, AnInterpreterThatCannotStartIsError53) {
  Script_options options;
  options.environment = {"COMSPEC=/nonexistent/sh"};
  const auto run = run_script("probe", "type run,true\nkey Enter\nsnap s\n", options);
  EXPECT_EQ(run.status, 53) << run.errors;
  EXPECT_EQ(run.text("s").at(2).substr(0, 21), "Error 53  at pgm-ctr:");
}

// The child finds the cursor shown where the console was, draws on the same screen and leaves the
// keys it did not read; the parent's cursor goes back where it had it, hidden.
TEST(RunProgram, TheChildSharesTheScreenAndTheKeyboard) {
  const auto run =
      run_script("probe",
                 "type run,probe\nkey Enter\ntype cursor\nkey Enter\nsnap found\n"
                 "type blocks\nkey Enter\ntype leave,1\nkey Enter\ntype abc\nidle\nkey Enter\nsnap after\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  const auto found = run.text("found");
  EXPECT_EQ(found.at(1), padded("> cursor"));
  EXPECT_EQ(found.at(2), padded("found 2  1 -1 "));
  // The parent's lines over the child's blocks, which stay below them.
  const auto over_blocks = [](const std::string& text) {
    std::string row = text;
    for (std::size_t column = text.size(); column < 80; ++column) row += "█";
    return row;
  };
  const auto after = run.text("after");
  EXPECT_EQ(after.at(1), over_blocks("ran 2  1  0 "));
  EXPECT_EQ(after.at(2), over_blocks("> abc"));
  EXPECT_EQ(after.at(3), over_blocks("length 3 "));
  EXPECT_EQ(after.at(16), over_blocks(""));
}

// The name the shell launches a game by: the game starts on the machine, switches it to the
// 640x350 mode, and at its end back to the text mode it found, cleared.
TEST(RunProgram, TheGameNamesStartTheGames) {
  const auto run =
      run_script("probe", "type run,COINS.EXE\nkey Enter\ntype 2\nkey Enter\nsnap game\nkey Esc\nsnap back\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.file("game.raw").value_or("").size(), 640u * 350u);
  const auto back = run.text("back");
  EXPECT_EQ(back.at(0), padded(""));
  EXPECT_EQ(back.at(1), ran_at(2));
  EXPECT_EQ(back.at(2), padded(">"));
}

// The script goes on as the machine does; at its end the crash fails the run.
TEST(RunProgram, ACrashOfTheChildIsReportedAtTheEnd) {
  const auto run =
      run_script("probe", "type run,probe\nkey Enter\ntype crash\nkey Enter\ntype ab\nkey Enter\nsnap s\n");
  EXPECT_EQ(run.status, 70);
  EXPECT_NE(run.errors.find("probe crashed: SIGABRT"), std::string::npos) << run.errors;
  // Below whatever the interpreter said about the crash, the parent reads its next line.
  const auto screen = run.text("s");
  const auto typed = std::find(screen.begin(), screen.end(), padded("> ab"));
  ASSERT_NE(typed, screen.end());
  EXPECT_EQ(typed[1], padded("length 2 "));
}

}  // namespace
