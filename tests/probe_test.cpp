// Whole-program behaviour of the runtime under the harness: delay on the tick grid, the line
// editor, inkey's key texts, Ctrl-Break and the run-time error report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/script_run.h"

using kabinet::testing::padded;
using kabinet::testing::run_script;

namespace {

int probe_line_of(const std::string& marker) {
  std::ifstream source(KABINET_PROBE_SOURCE);
  int number = 1;
  for (std::string line; std::getline(source, line); ++number)
    if (line.find(marker) != std::string::npos) return number;
  return -1;
}

TEST(Delay, WaitsWholeTicksOnTheGrid) {
  const struct {
    const char* seconds;
    const char* ticks;
  } cases[] = {{"0", " 0 "}, {"0.02", " 0 "}, {"0.04", " 1 "}, {"0.0816", " 1 "}, {"0.11", " 2 "}, {"10", " 182 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    const auto run = run_script(
        "probe", std::string("type delay,") + c.seconds + "\nkey Enter\nidle\nsnap s\ntype quit\nkey Enter\nexit\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.text("s").at(1), padded(std::string("ticks") + c.ticks));
  }
}

TEST(Delay, OutOfRangeIsErrorFiveReportedAtTheCall) {
  for (const char* seconds : {"-1", "86401"}) {
    SCOPED_TRACE(seconds);
    const auto run = run_script("probe", std::string("type delay,") + seconds + "\nkey Enter\nsnap s\n");
    EXPECT_EQ(run.status, 5);
    const int line = probe_line_of("probe: the delay call");
    // The report starts with a new line of its own, below the line the editor ended.
    EXPECT_EQ(run.text("s").at(1), padded(""));
    EXPECT_EQ(run.text("s").at(2), padded("Error 5  at pgm-ctr: " + std::to_string(line) + " "));
    EXPECT_EQ(run.attributes("s").at(2).substr(0, 2), "07");
  }
}

TEST(LineEditor, StopsTakingCharactersAt255ButStillEdits) {
  const auto run =
      run_script("probe", "type " + std::string(260, 'a') + "\nkey Backspace\ntype Z\nkey Enter\nsnap s\n");
  const auto screen = run.text("s");
  EXPECT_EQ(screen.at(0), "> " + std::string(78, 'a'));
  EXPECT_EQ(screen.at(3), padded(std::string(255 - 78 - 160 - 1, 'a') + "Z"));
  EXPECT_EQ(screen.at(4), padded("length 255 "));
}

TEST(LineEditor, BackspaceLeftArrowAndEscRubOut) {
  const auto run = run_script("probe",
                              "type abc\nkey Backspace\nkey Left\ntype xy\nsnap typed\nkey Esc\nsnap cleared\ntype "
                              "де\nkey Up\nkey Enter\nsnap s\n");
  EXPECT_EQ(run.text("typed").at(0), padded("> axy"));
  EXPECT_EQ(run.text("cleared").at(0), padded(">"));
  EXPECT_EQ(run.text("s").at(0), padded("> де"));
  EXPECT_EQ(run.text("s").at(1), padded("length 2 "));  // two code page 866 bytes; Up is ignored
}

TEST(LineEditor, BackspaceRubsOutAcrossTheRowEdge) {
  const auto run =
      run_script("probe", "type " + std::string(79, 'b') + "\nkey Backspace\nkey Backspace\ntype c\nsnap s\n");
  EXPECT_EQ(run.text("s").at(0), "> " + std::string(77, 'b') + "c");
  EXPECT_EQ(run.text("s").at(1), padded(""));
}

// Guards the rub-out of a character that filled the bottom row: it must not run the scroll that
// the filled row left pending.
TEST(LineEditor, BackspaceAtTheEndOfTheBottomRowDoesNotScroll) {
  std::string script;
  for (int line = 0; line < 11; ++line) script += "type x\nkey Enter\n";  // the prompt is now on row 23
  script += "type " + std::string(78 + 80, 'w') + "\nsnap full\nkey Backspace\nsnap s\n";
  const auto run = run_script("probe", script);
  EXPECT_EQ(run.text("full").at(0), padded("> x"));
  EXPECT_EQ(run.text("full").at(23), std::string(80, 'w'));
  EXPECT_EQ(run.text("s").at(0), padded("> x"));
  EXPECT_EQ(run.text("s").at(23), padded(std::string(79, 'w')));
}

TEST(Inkey, ReturnsKeyTexts) {
  const struct {
    const char* key;
    const char* printed;
  } cases[] = {{"key Up", "key 0  72 "},  {"key Enter", "key 13 -1 "}, {"key Esc", "key 27 -1 "},
               {"type я", "key 239 -1 "}, {"key F12", "key 0  134 "},  {"key 7 99", "key 7 -1 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto run = run_script("probe", std::string("type wait\nkey Enter\nsnap waiting\n") + c.key + "\nsnap s\n");
    EXPECT_EQ(run.text("waiting").at(1), padded(""));
    EXPECT_EQ(run.text("s").at(1), padded(c.printed));
  }
}

TEST(CtrlBreak, EndsTheProgramAtAPromptAndInAKeyPoll) {
  for (const char* before : {"", "type wait\nkey Enter\n"}) {
    SCOPED_TRACE(before);
    const auto run = run_script("probe", std::string(before) + "type abc\nkey Ctrl-Break\nsnap s\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    for (const std::string& row : run.text("s")) EXPECT_EQ(row.find("Error"), std::string::npos);
  }
}

TEST(CtrlBreak, DoesNotCutADelayShort) {
  const auto run =
      run_script("probe", "type delay,1\nkey Enter\nkey Ctrl-Break\nticks 17\nsnap during\nticks 1\nsnap after\n");
  EXPECT_EQ(run.text("during").at(0), padded("> delay,1"));
  EXPECT_EQ(run.text("during").at(1), padded(""));
  EXPECT_EQ(run.text("after").at(1), padded(""));  // print saw the break: no output, ended
  EXPECT_EQ(run.status, 0);
}

TEST(Harness, ReportsAProgramThatNeverEndsAtExit) {
  const auto run = run_script("probe", "exit\n");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.errors.find("waits for a key"), std::string::npos) << run.errors;
}

TEST(Harness, ReportsACrashAndAProgramThatCannotStart) {
  const auto crashed = run_script("probe", "type crash\nkey Enter\nsnap s\n");
  EXPECT_EQ(crashed.status, 70);
  EXPECT_NE(crashed.errors.find("probe crashed: SIGABRT"), std::string::npos) << crashed.errors;
  const auto missing = run_script("no-such-probe", "snap s\n");
  EXPECT_EQ(missing.status, 70);
  EXPECT_NE(missing.errors.find("cannot start"), std::string::npos) << missing.errors;
  EXPECT_NE(missing.errors.find("ENOENT"), std::string::npos) << missing.errors;
}

// The program runs in the folder given, found by a path relative to where the harness started,
// where the snapshots are written.
TEST(Harness, RunsTheProgramInItsFolder) {
  kabinet::testing::Script_options options;
  options.directory = "work";
  options.environment = {"PROBE_LOG=log"};
  const auto run = run_script("probe", "type hello\nkey Enter\nsnap s\n", options);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.file("log"), "length 5\n");
  EXPECT_EQ(run.text("s").at(1), padded("length 5 "));
  EXPECT_FALSE(std::filesystem::exists(run.folder + "/log"));
}

// The mouse wakes the program as any input does: it looks, finds no key, and waits again.
TEST(Harness, MouseChangesWakeTheProgramWithoutAKeyOrATick) {
  const auto run = run_script("probe",
                              "type ab\nmouse 639 349\npress left\nrelease left\npress middle\ntype c\nkey Enter\n"
                              "type delay,1\nkey Enter\nmouse 0 0\nrelease middle\nsnap early\nticks 18\nsnap s\n"
                              "type quit\nkey Enter\nmouse 1 1\n");
  EXPECT_EQ(run.text("early").at(2), padded("> delay,1"));
  EXPECT_EQ(run.text("early").at(3), padded(""));
  EXPECT_EQ(run.text("s").at(0), padded("> abc"));
  EXPECT_EQ(run.text("s").at(1), padded("length 3 "));
  EXPECT_EQ(run.text("s").at(3), padded("ticks 18 "));
  EXPECT_EQ(run.status, 70);  // the last mouse move finds the program ended
  EXPECT_NE(run.errors.find("already ended"), std::string::npos) << run.errors;
}

// The harness's hand on the program's driver: its limits apply; with KABINET_MOUSE=none there is no
// driver, and every call gives back what it was given.
TEST(Harness, MouseReachesTheDriverOrThereIsNone) {
  const struct {
    const char* mouse;
    const char *reset, *read;
  } cases[] = {{nullptr, "mouse-1  3  0  0 ", "mouse 3  1  440  150 "},
               {"none", "mouse 0  0  0  0 ", "mouse 3  0  0  0 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mouse ? c.mouse : "a mouse");
    if (c.mouse) setenv("KABINET_MOUSE", c.mouse, 1);
    const auto run = run_script("probe",
                                "type mouse,0,0,0,0\nkey Enter\ntype mouse,7,0,440,130\nkey Enter\n"
                                "mouse 600 150\npress left\ntype mouse,3,0,0,0\nkey Enter\nsnap s\n");
    unsetenv("KABINET_MOUSE");
    EXPECT_EQ(run.text("s").at(1), padded(c.reset));
    EXPECT_EQ(run.text("s").at(5), padded(c.read));
  }
}

TEST(Harness, EndOfScriptPowersTheMachineOff) {
  const auto run = run_script("probe", "type delay,100\nkey Enter\n");
  EXPECT_EQ(run.status, 0) << run.errors;
}

TEST(Title, TheAnimatedPauseRunsOnTheVirtualClock) {
  // 10 ms a glyph: 55 glyphs take 550 ms, ten ticks give or take the one begun.
  const auto animated = run_script("probe", "type title,55\nkey Enter\nidle\nended\n");
  EXPECT_GE(animated.status, 9) << animated.errors;
  EXPECT_LE(animated.status, 11) << animated.errors;
  const auto none = run_script("probe", "type title,0\nkey Enter\nidle\nended\n");
  EXPECT_EQ(none.status, 0) << none.errors;
}

}  // namespace
