// The harness's bounds and what it says: a script is a regular file of bounded size and lines, a
// command takes at most its real time (--command-timeout, half a second here) whatever its virtual
// time, and a run that fails (a wrong line, a crash, a program that cannot start) ends with 70 and
// one message naming the script's line once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/script_run.h"

using kabinet::testing::padded;
using kabinet::testing::run_script;
using kabinet::testing::Script_options;

namespace {

// The half second of the bound on a slow machine, and short of the default's 10 seconds: a harness
// that let a command run on at its default is caught.
constexpr auto generous = std::chrono::seconds(8);

TEST(HarnessBounds, ScriptsWithoutEndFailWithinTheBound) {
  const struct {
    const char* name;
    std::string script;
    std::string script_file;  // given to the harness in place of the script
    std::string message;
  } cases[] = {
      // Guards ticks that ran for weeks.
      {"ticks for ever", "ticks 99999999999\n", "",
       "kabinet-monitor: script:1: the command takes more than 0.5 seconds of real time\n"},
      {"a program that never waits", "type busy\nkey Enter\n", "",
       "kabinet-monitor: script:2: the program neither waits nor ends within 0.5 seconds (a busy loop?)\n"},
      // Guards the script that grew the harness's memory without limit.
      {"a device for a script", "", "/dev/zero", "kabinet-monitor: /dev/zero: the script is not a regular file\n"},
      // Guards the directory taken for an empty script.
      {"a directory for a script", "", ".", "kabinet-monitor: .: the script is a directory, not a file\n"},
      {"a script over a mebibyte", std::string(1 << 20, '#') + "\n", "",
       "kabinet-monitor: script: the script holds more than 1048576 bytes\n"},
      {"a line over 4096 bytes", "snap s\n#" + std::string(4096, 'x') + "\n", "",
       "kabinet-monitor: script:2: the line holds more than 4096 bytes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script_options options;
    options.script_file = c.script_file;
    options.command_timeout = "0.5";
    const auto started = std::chrono::steady_clock::now();
    const auto run = run_script("probe", c.script, options);
    EXPECT_LT(std::chrono::steady_clock::now() - started, generous);
    EXPECT_EQ(run.status, 70);
    EXPECT_EQ(run.errors, c.message);
  }
}

// Guards ticks 1 that looped for ever while a program waited at a clock point already passed: the
// clock is there already, so it runs on to the tick.
TEST(HarnessBounds, AClockPointAlreadyPassedIsNoStop) {
  const auto run = run_script("probe", "type passed\nkey Enter\nticks 1\nsnap s\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.text("s").at(0), padded("> passed"));
}

// Each failure is named once, at the script's line (guards "script:0: script:2: ...").
TEST(HarnessBounds, AFailedRunSaysWhatAndWhereOnce) {
  const struct {
    const char* name;
    const char* program;
    const char* script;
    std::string message;
  } cases[] = {
      {"a wrong line", "probe", "snap s\nbogus\n", "kabinet-monitor: script:2: unknown command bogus\n"},
      {"a malformed line", "probe", "type \xC0\xAF\n",
       "kabinet-monitor: script:1: type: byte 1 of the text (C0) is not well-formed UTF-8\n"},
      // Guards the crash that went on as status 139 while the script ran on.
      {"a crash of the program", "probe", "type crash\nkey Enter\nsnap s\n",
       "kabinet-monitor: script:2: probe crashed: SIGABRT (Aborted)\n"},
      {"a program that cannot start", "no-such-probe", "snap s\n",
       "kabinet-monitor: script: cannot start " + std::string(KABINET_BIN_DIR) +
           "/no-such-probe: No such file or directory (ENOENT)\n"},
      {"a command after the end", "probe", "type quit\nkey Enter\ntype more\n",
       "kabinet-monitor: script:3: the program has already ended, with status 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = run_script(c.program, c.script);
    EXPECT_EQ(run.status, 70);
    EXPECT_EQ(run.errors, c.message);
  }
}

}  // namespace
