// The shell under the harness: whole turns from the name to the farewell, the report log byte for
// byte, the password's keys and mask, the menu's keys, clicks and launches, and the returns.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/kabinet.h"
#include "tests/bytes.h"
#include "tests/machine.h"
#include "tests/pictures.h"
#include "tests/script_run.h"

using namespace kabinet;
using kabinet::testing::cp866;
using kabinet::testing::Picture;
using kabinet::testing::read_file;
using kabinet::testing::run_script;
using kabinet::testing::same_picture;
using kabinet::testing::Script_options;
using kabinet::testing::Script_run;

namespace {

// Hashes at the smallest limits: the shell checks any argon2id hash, and the tests stay quick.
std::string hash(const std::string& key_texts) {
  static const bool ready = sodium_init() >= 0;
  EXPECT_TRUE(ready);
  char out[crypto_pwhash_STRBYTES];
  EXPECT_EQ(crypto_pwhash_str(out, key_texts.data(), key_texts.size(), crypto_pwhash_OPSLIMIT_MIN,
                              crypto_pwhash_MEMLIMIT_MIN),
            0);
  return out;
}

struct Passwords {
  std::string owner = cp866("ключ"), teacher = cp866("мел"), other = cp866("гость");
};

std::string settings_file(const Passwords& passwords = {}) {
  const auto password = [](const char* name, const std::string& word) {
    return std::string(name) + " = \"" + hash(word) + "\"\n";
  };
  return "owner_name = \"Хозяин\"\nteacher_name = \"Учитель\"\n" + password("owner_password", passwords.owner) +
         password("teacher_password", passwords.teacher) + password("other_password", passwords.other) +
         "[credit_texts]\nnotice = \"Внимание\"\nheading = \"Авторы\"\n"
         "credits = [\"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\", \"8\"]\nmenu_line = \"Ё и ё\"\n";
}

// The interpreter that notes what the menu launches; STAND_IN_FOR's program is the probe.
Script_options options(const Passwords& passwords = {}, std::vector<std::string> environment = {}) {
  Script_options options;
  options.display = kabinet::testing::Display::text;
  options.files = {{"settings.toml", settings_file(passwords)}};
  environment.push_back("KABINET_SETTINGS=settings.toml");
  environment.push_back(std::string("COMSPEC=") + KABINET_TESTS_DIR + "/programs/logging_interpreter.sh");
  environment.push_back(std::string("STAND_IN=") + KABINET_BIN_DIR + "/probe");
  options.environment = environment;
  return options;
}

// The clock of the login record, a name, and the run on to the password prompt.
std::string login(const std::string& name) {
  return "clock 2001-03-05 09:07:03.20\ntype " + name + "\nkey Enter\nidle\n";
}
// ... and on to the menu with the other class's password.
std::string to_menu(const std::string& name = "Гость") { return login(name) + "type гость\nkey Enter\nidle\n"; }

std::string login_record(const std::string& name_utf8) {
  const std::string name = cp866(name_utf8);
  return name + std::string(14 - name.size() % 14, ' ') + std::string(14, ' ') + "03-05-2001 09:07:03\r\n";
}
std::string failure_record(const std::string& name_utf8) {
  return cp866("Пароль был введен неправильно. Имя пользователя: ") + cp866(name_utf8) + "\r\n";
}

std::string report_log(const Script_run& run) { return run.file("REPORT.LOC").value_or("<none>"); }
std::string launched(const Script_run& run) { return run.file("launched").value_or(""); }

// Which item the yellow highlight box stands on (0: none): its corners, from the rule
// y = 30 s + 90 to 30 s + 120 between x 170 and 405.
int highlighted(const Script_run& run, const std::string& snap) {
  const std::vector<uint8_t> pixels = run.pixels(snap);
  if (pixels.empty()) return -1;
  int found = 0;
  for (int s = 1; s <= 3; ++s) {
    const int top = 30 * s + 90, bottom = 30 * s + 120;
    const bool box = pixels[top * 640 + 170] == 14 && pixels[bottom * 640 + 405] == 14 &&
                     pixels[top * 640 + 405] == 14 && pixels[bottom * 640 + 170] == 14;
    if (box) found = found ? -1 : s;
  }
  return found;
}

// The title font's rendering of a text, drawn in this process as the shell draws it.
Picture title(int x, int y, int colour, const std::string& text) {
  const Adapter& machine = kabinet::testing::fresh_canvas();
  fill_glyph_table();
  draw_title(x, y, colour, 1, Text(cp866(text)), false);
  Picture picture;
  const auto& plane = machine.video.pixels;
  picture.pixels.assign(&plane[0][0], &plane[0][0] + 640 * 350);
  return picture;
}

struct Login_case {
  const char* name;
  std::string typed;     // the line typed at the name prompt
  std::string password;  // typed at the password prompt
  bool accepted;
  std::string log;  // REPORT.LOC after the turn
};

TEST(Shell, TheNameChoosesTheClassAndTheReportLogGetsItsRecords) {
  const Login_case cases[] = {
      {"the owner: no record, an empty log made", "Хозяин", "ключ", true, ""},
      {"the teacher", "Учитель", "мел", true, login_record("Учитель")},
      {"the teacher in quotes", "  \"Учитель\"", "мел", true, login_record("Учитель")},
      {"the teacher with a comma", "Учитель,и ещё", "мел", true, login_record("Учитель")},
      {"the teacher and a blank is another", "Учитель ", "гость", true, login_record("Учитель ")},
      {"the teacher and a blank has not the teacher's password", "Учитель ", "мел", false,
       login_record("Учитель ") + failure_record("Учитель ")},
      {"an empty name", "", "гость", true, std::string(28, ' ') + "03-05-2001 09:07:03\r\n"},
      {"fourteen characters", "Четырнадцать14", "гость", true, login_record("Четырнадцать14")},
      {"the owner's name with the wrong password", "Хозяин", "гость", false, failure_record("Хозяин")},
      {"a wrong password", "Петя", "пароль-петя", false, login_record("Петя") + failure_record("Петя")},
  };
  for (const Login_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The right password leads to the menu; a wrong one to the farewell and the end.
    const std::string after = c.accepted ? "snap menu\nkey Esc\nexit\n" : "ended\n";
    const auto run =
        run_script("shell", login(c.typed) + "type " + c.password + "\nkey Enter\nidle\n" + after, options());
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(report_log(run), c.log);
    if (c.accepted) {
      EXPECT_EQ(highlighted(run, "menu"), 1);
    } else {
      EXPECT_EQ(report_log(run).find(cp866(c.password)), std::string::npos);
    }
  }
}

// The report log as an earlier run or another program left it, ending in an end mark: the
// owner's login leaves it byte for byte as it was; another name's record replaces the mark. A
// line feed typed into the name (Ctrl-J) is one character of it: the date stays in its zone.
TEST(Shell, OnlyARecordChangesTheReportLog) {
  const std::string old_log = login_record("Петя") + "\x1a";
  const struct {
    const char* name;
    std::string keys;  // the name typed
    std::string password;
    std::string log;  // REPORT.LOC after the turn
  } cases[] = {
      {"the owner", "type Хозяин\n", "ключ", old_log},
      {"another name", "type Вася\n", "гость", login_record("Петя") + login_record("Вася")},
      {"a name with a line feed", "type Ва\nkey 10 36\ntype ся\n", "гость",
       login_record("Петя") + login_record("Ва\nся")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script_options with_log = options();
    with_log.files["REPORT.LOC"] = old_log;
    const auto run = run_script("shell",
                                "clock 2001-03-05 09:07:03.20\n" + c.keys + "key Enter\nidle\ntype " + c.password +
                                    "\nkey Enter\nidle\nsnap menu\nkey Esc\nexit\n",
                                with_log);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(report_log(run), c.log);
    EXPECT_EQ(highlighted(run, "menu"), 1);
  }
}

TEST(Shell, EscAtThePasswordPromptEndsAtOnceWithNothingMoreRecorded) {
  const auto run = run_script("shell", login("Петя") + "type abc\nkey Esc\nended\nsnap end\n", options());
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(report_log(run), login_record("Петя"));
  EXPECT_EQ(run.text("end").at(0), std::string(80, ' ')) << "no farewell: straight back to text mode";
}

TEST(Shell, EveryKeyAtThePasswordPromptIsPartOfThePasswordAndGetsOneMaskGlyph) {
  Passwords passwords;
  passwords.other = std::string("a\b") + std::string(1, '\0') + "Hb";  // a, Backspace, Up, b
  const auto run = run_script(
      "shell", login("Петя") + "type a\nkey Backspace\nkey Up\ntype b\nsnap mask\nkey Enter\nidle\nsnap menu\n",
      options(passwords));
  ASSERT_EQ(run.status, 0) << run.errors;
  Picture expected = title(190, 15, 10, "Введите пороль: ");
  const Picture mask = title(308, 15, 8, std::string(4, '\n'));
  for (int y = 0; y < 40; ++y)
    for (int x = 308; x < 640; ++x) expected.at(x, y) = mask.pixels[y * 640 + x];
  EXPECT_TRUE(same_picture(run.pixels("mask"), expected));
  EXPECT_EQ(highlighted(run, "menu"), 1);
}

TEST(Shell, TheMaskRunsPastTheScreensEdgeAndEveryKeyStillCounts) {
  Passwords passwords;
  passwords.other = std::string(45, 'x');
  const auto run =
      run_script("shell", login("Петя") + "type " + std::string(45, 'x') + "\nsnap mask\nkey Enter\nidle\nsnap menu\n",
                 options(passwords));
  ASSERT_EQ(run.status, 0) << run.errors;
  const Picture mask = title(308, 15, 8, std::string(45, '\n'));
  EXPECT_EQ(run.region("mask", 308, 0, 332, 40), mask.region(308, 0, 332, 40));
  EXPECT_EQ(highlighted(run, "menu"), 1);
}

TEST(Shell, TheArrowsMoveTheHighlightAndEveryOtherKeyLaunches) {
  struct Menu_case {
    const char* name;
    std::string keys;
    int highlight;         // after the keys
    std::string launched;  // what the menu started, in order
  };
  const Menu_case cases[] = {
      {"down twice", "key Down\nkey Down\n", 3, ""},
      {"down, up", "key Down\nkey Up\n", 1, ""},
      {"up on the first item launches it", "key Up\n", 1, "MAGICSQ.EXE\n"},
      {"down on the last item launches it", "key Down\nkey Down\nkey Down\n", 3, "EATALL.EXE\n"},
      {"Enter", "key Down\nkey Enter\n", 2, "COINS.EXE\n"},
      {"a letter", "type q\n", 1, "MAGICSQ.EXE\n"},
      {"a digit", "key Down\ntype 7\n", 2, "COINS.EXE\n"},
      {"Left", "key Left\n", 1, "MAGICSQ.EXE\n"},
      {"Right", "key Down\nkey Right\n", 2, "COINS.EXE\n"},
      {"a function key", "key F1\n", 1, "MAGICSQ.EXE\n"},
  };
  for (const Menu_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A launched game finds the names in the command tail with no such program: the interpreter
    // says so and the menu comes back.
    const auto run = run_script("shell", to_menu() + c.keys + "idle\nsnap menu\n", options({}, {"GAMES=missing"}));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(launched(run), c.launched);
    EXPECT_EQ(highlighted(run, "menu"), c.highlight);
  }
}

TEST(Shell, ALeftClickSelectsByTheBandOfItsHeightAndASecondOneLaunches) {
  struct Click_case {
    int x, y;
    int item;
  };
  const Click_case cases[] = {{130, 100, 1}, {440, 150, 1}, {300, 151, 2}, {300, 180, 2}, {300, 181, 3}, {300, 229, 3}};
  for (const Click_case& c : cases) {
    SCOPED_TRACE("y " + std::to_string(c.y));
    const std::string at = "mouse " + std::to_string(c.x) + " " + std::to_string(c.y) + "\n";
    // From item 2, so that every band's click moves or launches.
    const auto run = run_script("shell",
                                to_menu() + "key Down\nidle\n" + at + "press left\nrelease left\nidle\nsnap first\n" +
                                    "press left\nrelease left\nidle\nsnap second\n",
                                options({}, {"GAMES=missing"}));
    ASSERT_EQ(run.status, 0) << run.errors;
    const char* names[] = {"", "MAGICSQ.EXE\n", "COINS.EXE\n", "EATALL.EXE\n"};
    if (c.item == 2) {  // the selected item: the first click launches it
      EXPECT_EQ(launched(run), std::string(names[2]) + names[2]);
    } else {
      EXPECT_EQ(highlighted(run, "first"), c.item);
      EXPECT_EQ(launched(run), names[c.item]);
    }
  }
}

// A tap's press and release arrive together, before the menu looks at the buttons: it sees the
// press all the same, once. Ten taps, by turns on the third item and the first, each moves the box.
TEST(Shell, EveryTapMovesTheHighlightThoughItsReleaseCameWithThePress) {
  std::string taps;
  for (int tap = 1; tap <= 10; ++tap)
    taps += std::string(tap % 2 ? "mouse 300 200\n" : "mouse 300 120\n") + "click left\nidle\nsnap tap" +
            std::to_string(tap) + "\n";
  const auto run = run_script("shell", to_menu() + taps, options({}, {"GAMES=missing"}));
  ASSERT_EQ(run.status, 0) << run.errors;
  for (int tap = 1; tap <= 10; ++tap) EXPECT_EQ(highlighted(run, "tap" + std::to_string(tap)), tap % 2 ? 3 : 1) << tap;
  EXPECT_EQ(launched(run), "");
}

TEST(Shell, TheButtonsAndAKeyInOnePoll) {
  // A left button held through the pause after the move clicks again and launches the new item.
  auto held = run_script("shell", to_menu() + "mouse 300 200\npress left\nticks 8\nrelease left\nidle\n",
                         options({}, {"GAMES=missing"}));
  ASSERT_EQ(held.status, 0) << held.errors;
  EXPECT_EQ(launched(held), "EATALL.EXE\n");

  // Both buttons, pressed while the menu pauses after a move, do nothing; then the right one alone
  // leaves like Esc.
  auto both = run_script(
      "shell", to_menu() + "key Down\npress left\npress right\nidle\nsnap both\nrelease left\nexit\n", options());
  ASSERT_EQ(both.status, 0) << both.errors;
  EXPECT_EQ(highlighted(both, "both"), 2);
  EXPECT_EQ(launched(both), "");

  // A key and a click in the same poll: the click counts and the key is lost. Both arrive while
  // the menu pauses after moving the highlight.
  auto same_poll = run_script(
      "shell", to_menu() + "key Down\nmouse 300 120\npress left\ntype z\nticks 6\nrelease left\nidle\nsnap menu\n",
      options({}, {"GAMES=missing"}));
  ASSERT_EQ(same_poll.status, 0) << same_poll.errors;
  EXPECT_EQ(launched(same_poll), "");
  EXPECT_EQ(highlighted(same_poll, "menu"), 1);
}

TEST(Shell, WithoutAMouseDriverTheMenuWorksFromTheKeyboard) {
  const auto run = run_script("shell",
                              to_menu() + "press left\nidle\nsnap pressed\nrelease left\nkey Down\nkey Enter\nidle\n" +
                                  "snap menu\nkey Esc\nexit\n",
                              options({}, {"KABINET_MOUSE=none", "GAMES=missing"}));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(highlighted(run, "pressed"), 1) << "a button of no driver clicks nothing";
  EXPECT_EQ(highlighted(run, "menu"), 2);
  EXPECT_EQ(launched(run), "COINS.EXE\n");
}

TEST(Shell, AfterAGameTheMenuIsBackAtOnceWithTheHighlightOnItAndThePointerReset) {
  struct Game_case {
    const char* item_keys;  // from item 1 to the item
    const char* game_keys;  // played until the game ends
    int item;
  };
  const Game_case cases[] = {
      {"", "type 2\nkey Enter\n", 1},                         // magicsq: an even side ends at once
      {"key Down\n", "type 1\nkey Enter\nkey Esc\n", 2},      // coins: Esc at its first wait
      {"key Down\nkey Down\n", "type quit\nkey Enter\n", 3},  // the probe, standing in
  };
  for (const Game_case& c : cases) {
    SCOPED_TRACE("item " + std::to_string(c.item));
    // The menu is drawn again at once: five ticks after the game's end (the 0.25 s pause) its items
    // are all there, as they were after the first, animated, drawing.
    const auto run = run_script("shell",
                                to_menu() + c.item_keys + "idle\nsnap before\nkey Enter\nidle\n" + c.game_keys +
                                    "ticks 6\nsnap back\nidle\n" + "press left\nrelease left\nidle\nsnap clicked\n",
                                options({}, {"STAND_IN_FOR=EATALL.EXE"}));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(highlighted(run, "back"), c.item);
    EXPECT_EQ(run.region("back", 128, 98, 327, 151), run.region("before", 128, 98, 327, 151));
    EXPECT_EQ(run.region("back", 0, 320, 640, 30), run.region("before", 0, 320, 640, 30));
    // The pointer stands at (320, 170) again: a click there selects item 2 (or launches it again).
    if (c.item != 2) {
      EXPECT_EQ(highlighted(run, "clicked"), 2);
    }
  }
}

TEST(Shell, KeysAGameLeavesAreReadByTheMenu) {
  // magicsq reads its side and ends; the x typed after it launches the item again from the menu.
  // All of them typed while the menu pauses after a move: Up moves back, Enter launches magicsq,
  // which reads its side and ends, and the x it left launches it again.
  const auto run =
      run_script("shell", to_menu() + "key Down\nkey Up\nkey Enter\ntype 2\nkey Enter\ntype x\nidle\n", options());
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(launched(run), "MAGICSQ.EXE\nMAGICSQ.EXE\n");
}

TEST(Shell, AMissingOrCrashingGameGivesTheMenuBack) {
  const auto missing = run_script("shell", to_menu() + "key Enter\nidle\nsnap menu\n", options({}, {"GAMES=missing"}));
  ASSERT_EQ(missing.status, 0) << missing.errors;
  EXPECT_EQ(highlighted(missing, "menu"), 1);

  // The probe stands in for coins and crashes: the harness names the crash, and the shell's menu
  // comes back as on the old machine.
  const auto crashing =
      run_script("shell", to_menu() + "key Down\nkey Enter\nidle\ntype crash\nkey Enter\nidle\nsnap menu\n",
                 options({}, {"STAND_IN_FOR=COINS.EXE"}));
  EXPECT_EQ(crashing.status, 70) << crashing.errors;
  EXPECT_NE(crashing.errors.find("probe"), std::string::npos) << crashing.errors;
  EXPECT_EQ(highlighted(crashing, "menu"), 2);
}

// The interpreter a game runs under is killed: the game ends as a crash does (the machine's crash
// record names it), the menu comes back only once the game has left the machine (the picture it
// drew after its interpreter's end lies under the menu, not over it), and the machine stays on.
TEST(Shell, AGameWhoseInterpreterIsKilledEndsAsACrashAndTheMenuComesBackAfterIt) {
  const auto run = run_script("shell",
                              to_menu() + "key Down\nidle\nsnap before\nkey Enter\nidle\ntype orphan\nkey Enter\n" +
                                  "ticks 40\nidle\nsnap back\nkey Up\nidle\nsnap moved\nkey Esc\nexit\n",
                              options({}, {"STAND_IN_FOR=COINS.EXE"}));
  EXPECT_EQ(run.status, 70);
  EXPECT_NE(run.errors.find("probe crashed: the program that started it ended under it (SIGUSR1"), std::string::npos)
      << run.errors;
  EXPECT_EQ(launched(run), "COINS.EXE\n");
  EXPECT_EQ(highlighted(run, "back"), 2);
  EXPECT_EQ(run.region("back", 0, 0, 640, 350), run.region("before", 0, 0, 640, 350));
  EXPECT_EQ(highlighted(run, "moved"), 1);
}

// Ctrl-Break ends the program that reads the keys then, through its orderly end and without a
// farewell or a failure record: the shell at its prompts and in its menu (the display back in the
// text mode it found, cleared), or the game launched from the menu (the menu back).
TEST(Shell, CtrlBreakEndsTheShellAtEachPromptAndTheGameInsideOne) {
  const std::string blank(80, ' ');
  const struct {
    const char* where;
    std::string script;  // up to and with the Ctrl-Break
    std::string log;     // REPORT.LOC after it
    bool shell_ended;    // else the menu is back, on the launched item
  } cases[] = {
      {"the name prompt", "type Петя\nkey Ctrl-Break\n", "<none>", true},
      {"the password prompt", login("Петя") + "type абв\nkey Ctrl-Break\n", login_record("Петя"), true},
      {"the menu", to_menu("Петя") + "key Down\nidle\nkey Ctrl-Break\n", login_record("Петя"), true},
      {"coins' prompt, launched from the menu", to_menu("Петя") + "key Down\nkey Enter\nidle\ntype 3\nkey Ctrl-Break\n",
       login_record("Петя"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // A shell that ended at once, not after a farewell that waits for the clock.
    const auto run = run_script("shell", c.script + (c.shell_ended ? "ended\n" : "idle\n") + "snap after\n", options());
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(report_log(run), c.log);
    if (c.shell_ended) {
      EXPECT_EQ(run.text("after"), std::vector<std::string>(25, blank));
    } else {
      EXPECT_EQ(launched(run), "COINS.EXE\n");
      EXPECT_EQ(highlighted(run, "after"), 2);
    }
  }
}

// The middle button, alone, with the left one or tapped, is no click: the menu goes on waiting, its
// highlight where it was, and takes the next key.
TEST(Shell, TheMiddleButtonInTheMenuDoesNothing) {
  for (const char* buttons : {"press middle\n", "press middle\npress left\n", "click middle\n"}) {
    SCOPED_TRACE(buttons);
    const auto run = run_script("shell",
                                to_menu() + "mouse 300 200\n" + buttons + "idle\nsnap pressed\n" +
                                    "release left\nrelease middle\nidle\nsnap released\nkey Down\nidle\nsnap moved\n",
                                options({}, {"GAMES=missing"}));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(highlighted(run, "pressed"), 1);
    EXPECT_EQ(highlighted(run, "released"), 1);
    EXPECT_EQ(highlighted(run, "moved"), 2);
    EXPECT_EQ(launched(run), "");
  }
}

bool runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The report log cannot be written: the login's record fails with the run-time error of the host's
// refusal, reported under the typed name, and the shell ends with it as its status before any
// notice screen. Started in the 640x350 mode, which it keeps, the screen shows the report last.
TEST(Shell, AReportLogThatCannotBeWrittenEndsTheShellWithTheErrorReportBeforeAnythingElse) {
  const std::string as_nobody =
      getuid() == 0 ? "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"" : "exec \"$@\"";
  const bool namespaces = runs("unshare --map-root-user --mount true");
  const struct {
    const char* name;
    bool can_run;
    std::string prepare;  // a shell's commands in the test's folder, then the harness
    std::string directory;
    int error;
    std::string log;  // REPORT.LOC after it
  } cases[] = {
      {"a directory named REPORT.LOC", true, "mkdir REPORT.LOC && exec \"$@\"", "", 75, "<none>"},
      {"a file that may not be written",
       getuid() != 0 || runs("setpriv --reuid=65534 --regid=65534 --clear-groups true"),
       "printf 'old\\r\\n' >REPORT.LOC && chmod 444 REPORT.LOC && chmod 777 . && " + as_nobody, "", 75, "old\r\n"},
      {"a full disk", namespaces,
       // The log is kept where the test reads it once the small disk is gone.
       "cp disk/settings.toml . && mount -t tmpfs -o size=64k tmpfs disk && cp settings.toml disk/ && "
       "{ cat /dev/zero >disk/filler 2>/dev/null; \"$@\"; status=$?; cp disk/REPORT.LOC log && umount disk && "
       "mv log disk/REPORT.LOC; exit $status; }",
       "disk", 61, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.can_run) {
      std::printf("skipped: %s (no other user or no user and mount namespace here)\n", c.name);
      continue;
    }
    Script_options run_options = options();
    run_options.display = kabinet::testing::Display::graphics;
    run_options.directory = c.directory;
    run_options.run_under = {"sh", "-c", c.prepare, "sh"};
    if (c.error == 61)
      run_options.run_under.insert(run_options.run_under.begin(), {"unshare", "--map-root-user", "--mount"});
    const auto run = run_script("shell", "type Петя\nkey Enter\nidle\nended\nsnap end\n", run_options);
    EXPECT_EQ(run.status, c.error) << run.errors;
    EXPECT_EQ(report_log(run), c.log);
    // The name prompt and the name typed; on the line after the next, the report; nothing else.
    Picture expected;
    expected.text(1, 1, "Введите имя пользователя:Петя", 10);
    const std::string report = "Error " + std::to_string(c.error) + "  at pgm-ctr:";
    expected.text(3, 1, report, 15);
    const int report_end = 8 * static_cast<int>(report.size());
    EXPECT_EQ(run.region("end", 0, 0, 640, 28), expected.region(0, 0, 640, 28));
    EXPECT_EQ(run.region("end", 0, 28, report_end, 14), expected.region(0, 28, report_end, 14));
    EXPECT_NE(run.region("end", report_end, 28, 64, 14), expected.region(report_end, 28, 64, 14)) << "the location";
    EXPECT_EQ(run.region("end", 0, 42, 640, 308), expected.region(0, 42, 640, 308));
  }
}

TEST(Shell, TheFarewellEndsAfterTenSecondsOnABlackScreen) {
  // From Esc: the title typed out and a second, a cleared screen for half a second, the switch-off
  // message for three, then ten seconds more (182 ticks) on the black screen.
  const std::string farewell = to_menu() + "key Esc\nticks 40\nsnap message\nticks 60\nsnap black\n";
  const auto running = run_script("shell", farewell + "ticks 150\nended\n", options());
  EXPECT_EQ(running.status, 70) << "still waiting out its ten seconds";
  const auto ended = run_script("shell", farewell + "ticks 180\nended\n", options());
  ASSERT_EQ(ended.status, 0) << ended.errors;

  Picture message;
  message.text(10, 1, std::string(18, ' ') + "Теперь питание компьютера можно отключить.", 12);
  EXPECT_TRUE(same_picture(ended.pixels("message"), message));
  EXPECT_TRUE(same_picture(ended.pixels("black"), Picture{}));
}

TEST(Shell, ARefusedPasswordGoesStraightToTheFarewellWithoutTheWait) {
  const auto run = run_script(
      "shell", login("Петя") + "type не тот\nkey Enter\nticks 40\nsnap message\nticks 60\nended\n", options());
  ASSERT_EQ(run.status, 0) << run.errors;
  Picture message;
  message.text(10, 1, std::string(18, ' ') + "Теперь питание компьютера можно отключить.", 12);
  EXPECT_TRUE(same_picture(run.pixels("message"), message));
}

TEST(Shell, TheThirdItemPlaysTheBoardGameWhichRecordsItsScoreInTheShellsFolder) {
  // eatall finds the 640x350 mode the menu left, deals its first board and, after Esc, writes its
  // SCORIES.DAT in the shell's folder; the menu comes back after the score table.
  const auto run = run_script("shell",
                              to_menu() + "key Down\nidle\nkey Down\nidle\nkey Enter\nidle\nsnap board\nkey Esc\n" +
                                  "type Петя\nkey Enter\nkey Enter\nidle\nsnap back\n",
                              options());
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(launched(run), "EATALL.EXE\n");
  Picture status;
  status.text(1, 20, " Очки : 100 | Уровень:  1 ", 10);
  EXPECT_EQ(run.region("board", 152, 1, 208, 13), status.region(152, 1, 208, 13));
  EXPECT_EQ(run.file("SCORIES.DAT"), cp866("Петя") + std::string(24, ' ') + " 100 \r\n");
  EXPECT_EQ(highlighted(run, "back"), 3);
}

// Where REPORT.LOC is kept: the harness's --dir over the settings' folder, the settings' folder
// over the desktop's state folder, which is made for the user alone.
TEST(Shell, TheFilesAreKeptInTheFolderChosen) {
  std::string outside = (std::filesystem::temp_directory_path() / "kabinet-files-XXXXXX").string();
  ASSERT_NE(mkdtemp(outside.data()), nullptr);
  const std::string named = outside + "/named";
  ASSERT_EQ(mkdir(named.c_str(), 0755), 0);
  const std::string state = outside + "/state";
  struct Case {
    const char* name;
    bool folder_setting;
    bool desktop;
    bool harness_dir;
    std::string kept_in;  // empty: the harness's folder for the program
    bool again = false;   // two turns, each of which enters the folder from where the shell started
  };
  const Case cases[] = {
      {"the settings' folder", true, false, false, named},
      {"the desktop's state folder", false, true, false, state + "/kabinet"},
      {"the settings' folder over the desktop's", true, true, false, named},
      {"the harness's folder over the settings'", true, false, true, ""},
      {"the harness's folder over the desktop's", false, true, true, ""},
      {"the settings' folder, turn after turn", true, false, false, named, true},
      {"the desktop's state folder, turn after turn", false, true, false, state + "/kabinet", true},
  };
  for (const Case& c : cases) {
    Script_options with = options({}, {"XDG_STATE_HOME=" + state});
    if (c.folder_setting) with.files["settings.toml"] = "folder = \"" + named + "\"\n" + settings_file();
    if (c.desktop) with.program_arguments = {"--desktop"};
    if (c.again) with.program_arguments.emplace_back("--again");
    if (c.harness_dir) with.directory = "here";
    std::filesystem::remove_all(state);
    std::filesystem::remove(named + "/REPORT.LOC");
    const std::string turn = login("Гость") + "key Esc\n";
    const auto run = run_script("shell", c.again ? turn + "idle\ntype Гость\nkey Enter\nidle\nkey Esc\n" : turn, with);
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.errors;
    const std::string folder = c.kept_in.empty() ? run.program_folder : c.kept_in;
    const std::string log = read_file(folder + "/REPORT.LOC"), record = login_record("Гость");
    EXPECT_EQ(log.substr(0, record.size()), record) << c.name;
    EXPECT_EQ(log.size(), record.size() * (c.again ? 2 : 1)) << c.name;
    if (c.again) {
      EXPECT_EQ(log.substr(record.size(), 28), record.substr(0, 28)) << c.name << ": the second turn's name";
    }
    if (!c.kept_in.empty()) {
      EXPECT_FALSE(run.file("REPORT.LOC")) << c.name;
    }
    if (c.kept_in.starts_with(state)) {
      struct stat status {};
      ASSERT_EQ(stat(c.kept_in.c_str(), &status), 0) << c.name;
      EXPECT_EQ(status.st_mode & 0777, 0700u) << c.name;
    }
  }
  std::filesystem::remove_all(outside);
}

TEST(Shell, AFolderThatCannotBeEnteredIsASettingsFault) {
  Script_options with = options();
  with.files["settings.toml"] = "folder = \"/nonexistent/kabinet\"\n" + settings_file();
  const auto run = run_script("shell", "idle\n", with);
  EXPECT_EQ(run.status, 78) << run.errors;
  EXPECT_NE(run.errors.find("shell: the folder for the files, /nonexistent/kabinet: No such file or directory"),
            std::string::npos)
      << run.errors;
}

// Started where nobody reads its standard error (the harness keeps it in a file, as a desktop
// launcher's log does), the shell tells a settings fault there and on the screen too, in text mode
// whatever mode it found, until a key; only then does it end, with the fault's status.
TEST(Shell, ASettingsFaultStaysOnTheScreenUntilAKeyWhenNobodyReadsStandardError) {
  Script_options truncated = options();
  truncated.display = kabinet::testing::Display::graphics;
  truncated.files = {{"settings.toml", "owner_name = \"Хоз"}};
  const auto waiting = run_script("shell", "idle\nsnap fault\nticks 200\nended\n", truncated);
  EXPECT_EQ(waiting.status, 70) << "still showing the fault";
  const auto run = run_script("shell", "idle\nsnap fault\ntype x\nended\n", truncated);
  ASSERT_EQ(run.status, 78) << run.errors;

  const std::string told = "shell: ";
  ASSERT_EQ(run.errors.substr(0, told.size()), told) << run.errors;
  const std::string fault = run.errors.substr(told.size(), run.errors.find('\n') - told.size());
  const std::vector<std::string> screen = run.text("fault");
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[0], kabinet::testing::padded("Ошибка в настройках оболочки:"));
  EXPECT_EQ(screen[1], kabinet::testing::padded("A fault in the shell's settings:"));
  // The fault's words as standard error has them, wrapped at the screen's edge.
  std::string shown;
  int row = 3;
  for (; row < 25 && screen[row] != kabinet::testing::padded(""); ++row) shown += screen[row];
  EXPECT_EQ(shown.substr(0, shown.find_last_not_of(' ') + 1), fault);
  ASSERT_LE(row + 3, 25);
  EXPECT_EQ(screen[row + 1], kabinet::testing::padded("Нажмите любую клавишу."));
  EXPECT_EQ(screen[row + 2], kabinet::testing::padded("Press any key."));
}

// A new turn's screen: the name prompt alone (the cell after it holds the line editor's cursor).
void expect_name_prompt(const Script_run& run, const std::string& snap) {
  Picture prompt;
  prompt.text(1, 1, "Введите имя пользователя:", 10);
  EXPECT_EQ(run.region(snap, 0, 0, 200, 14), prompt.region(0, 0, 200, 14));
  EXPECT_EQ(run.region(snap, 0, 14, 640, 336), prompt.region(0, 14, 640, 336));
}

// --again: a turn ended by Esc at the password, by a refused password and by the farewell each
// gives way to a fresh turn at the name prompt, on the same machine, until the power-off.
TEST(Shell, AgainTakesTurnAfterTurnUntilThePowerOff) {
  Script_options again = options();
  again.program_arguments = {"--again"};
  const std::string turns =
      "clock 2001-03-05 09:07:03.20\n"
      "type Петя\nkey Enter\nidle\nkey Esc\nidle\n"
      "type Вася\nkey Enter\nidle\ntype не тот\nkey Enter\nticks 100\nidle\n"
      "type Коля\nkey Enter\nidle\ntype гость\nkey Enter\nidle\nkey Esc\nticks 280\nidle\n";
  const auto running = run_script("shell", turns + "ended\n", again);
  EXPECT_EQ(running.status, 70) << "the fourth turn waits at the name prompt";
  const auto run = run_script("shell", turns + "snap fourth\npower-off\nended\n", again);
  ASSERT_EQ(run.status, 0) << run.errors;
  expect_name_prompt(run, "fourth");

  std::vector<std::string> records;
  const std::string log = report_log(run);
  for (std::size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
    records.push_back(log.substr(start, end - start));
  ASSERT_EQ(records.size(), 4u) << log;
  for (const auto& [index, name] : {std::pair{0, "Петя"}, {1, "Вася"}, {3, "Коля"}})
    EXPECT_EQ(records[index].substr(0, 28), login_record(name).substr(0, 28)) << name;
  EXPECT_EQ(records[2] + "\r\n", failure_record("Вася"));
}

// A turn whose settings have become unusable (the game launched in the first breaks the file) tells
// the fault and ends the turns with its status, rather than starting the next turn at once.
TEST(Shell, AgainEndsWithATurnWhoseSettingsCannotBeUsed) {
  Script_options again = options();
  again.program_arguments = {"--again"};
  again.files["break_settings"] = "#!/bin/sh\nprintf 'oops = \"\\n' >>settings.toml\n";
  again.environment.push_back("COMSPEC=./break_settings");
  again.run_under = {"sh", "-c", "chmod +x break_settings && exec \"$@\"", "sh"};
  const auto run =
      run_script("shell", to_menu() + "key Enter\nidle\nkey Esc\nticks 280\nidle\nsnap fault\ntype x\nended\n", again);
  ASSERT_EQ(run.status, 78) << run.errors;
  const std::vector<std::string> screen = run.text("fault");
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[1], kabinet::testing::padded("A fault in the shell's settings:"));
  const std::string told = "shell: settings.toml line 11: ";  // the line the game added
  ASSERT_EQ(run.errors.substr(0, told.size()), told) << run.errors;
  EXPECT_EQ(screen[3], kabinet::testing::padded(run.errors.substr(7, run.errors.find('\n') - 7)));
}

// A turn that ends with a run-time error report (the report log cannot be written) is followed by
// the next, once its report, kept on the screen where nobody reads standard error, has been seen.
TEST(Shell, AgainGoesOnAfterATurnsRunTimeErrorOnceItsReportIsSeen) {
  Script_options again = options();
  again.program_arguments = {"--again"};
  again.run_under = {"sh", "-c", "mkdir REPORT.LOC && exec \"$@\"", "sh"};
  const auto run =
      run_script("shell", "type Петя\nkey Enter\nidle\nsnap report\ntype x\nidle\nsnap next\nended\n", again);
  EXPECT_EQ(run.status, 70) << "the next turn waits at the name prompt";
  const std::vector<std::string> report = run.text("report");
  ASSERT_EQ(report.size(), 25u);
  EXPECT_EQ(report[0], kabinet::testing::padded("Программа остановлена ошибкой:"));
  EXPECT_EQ(report[3].substr(0, 29), "shell: Error 75  at pgm-ctr: ");
  expect_name_prompt(run, "next");
}

}  // namespace

// A snapshot's words as "colour text", and each one's box: x, y, width, height.
struct Read_words {
  std::vector<std::string> lines;
  std::vector<std::array<int, 4>> boxes;
};
Read_words read_words(const Script_run& run, const std::string& snap) {
  Read_words read;
  for (const std::string& line : run.words(snap)) {
    std::array<int, 4> box{};
    int colour = 0, used = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "%d %d %d %d %d %n", &box[0], &box[1], &box[2], &box[3], &colour, &used), 5)
        << line;
    read.lines.push_back(std::to_string(colour) + " " + line.substr(static_cast<std::size_t>(used)));
    read.boxes.push_back(box);
  }
  return read;
}

TEST(Shell, ItsScreensReadAsWordsTheLineTypedWholeAndTheAnimatedTitlesOnceDrawn) {
  // The notice is typed out glyph by glyph: half-typed it is no word yet.
  const auto run = run_script("shell",
                              "clock 2001-03-05 09:07:03.20\ntype Петя\nsnap name\nkey Enter\nsnap typing\nticks 2\n"
                              "snap notice\nticks 16\nsnap credits\nidle\ntype гость\nsnap password\nkey Enter\nidle\n"
                              "snap menu\nkey Esc\nexit\n",
                              options());
  EXPECT_EQ(read_words(run, "name").lines, std::vector<std::string>{"10 Введите имя пользователя:Петя"});
  EXPECT_EQ(read_words(run, "typing").lines, std::vector<std::string>{});
  EXPECT_EQ(read_words(run, "notice").lines, std::vector<std::string>{"12 Внимание"});
  EXPECT_EQ(read_words(run, "credits").lines,
            (std::vector<std::string>{"11 Авторы", "14 1", "10 2", "13 3", "13 4", "13 5", "9 6", "9 7", "9 8"}));
  // The mask's box crosses the prompt's; both hold, on one line.
  EXPECT_EQ(read_words(run, "password").lines, (std::vector<std::string>{"10 Введите пороль:", "8 ◙◙◙◙◙"}));
  const Read_words menu = read_words(run, "menu");
  EXPECT_EQ(menu.lines, (std::vector<std::string>{"11 Выберите программу:", "10 @ Магические квадраты @",
                                                  "10 @ Игра в монетки @", "10 @ Съешь все! @", "10 Ё и ё"}));
  // Each item within its band of the highlight box, y = 30 s + 90 to 30 s + 120, x 170 to 405.
  for (int s = 1; s <= 3 && menu.boxes.size() == 5; ++s) {
    const auto [x, y, width, height] = menu.boxes[s];
    EXPECT_TRUE(x > 170 && x + width < 405 && y > 30 * s + 90 && y + height < 30 * s + 120) << menu.lines[s];
  }
}
