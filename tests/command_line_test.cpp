// The suite's command lines: options read by getopt_long in both forms, only by their whole names,
// ended by the first word that is none or by "--", after which a program's own arguments reach it
// untouched, however much they look like options; and the usage with its status at wrong use.
#include "platform/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kabinet::platform::Command_option;
using kabinet::platform::read_command_options;

// The flag tells whether the option takes a value. "dir" is deliberately also the beginning of
// "dir-name", so a match by prefix would show up in the cases.
constexpr Command_option known[] = {{"dir", true}, {"graphics", false}, {"dir-name", true}};

// Each case builds an argv, lets the callback write down what it is handed, and compares that
// record and the stopping place. A word after an option that needs a value is that value whatever
// it looks like, so in "--dir -- p" the dashes are consumed and reading stops at "p" with
// after_dashes false.
TEST(CommandLine, ReadsTheOptionsUpToTheFirstWordThatIsNone) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;  // after the program's name
    std::string taken;                   // each option taken as "name=value;" ("name;" for a flag)
    int left;                            // the index in arguments of the first one left; -1: wrong use
    bool after_dashes;
  } cases[] = {
      {"an option and its value apart", {"--dir", "d", "--", "p"}, "dir=d;", 3, true},
      {"an option and its value in one", {"--dir=d", "--graphics", "--", "p"}, "dir=d;graphics;", 3, true},
      {"an empty value in one", {"--dir=", "--", "p"}, "dir=;", 2, true},
      {"a value that looks like an option", {"--dir", "--graphics", "--", "p"}, "dir=--graphics;", 3, true},
      {"a value of dashes", {"--dir", "--", "p"}, "dir=--;", 2, false},
      {"a name that begins another's", {"--dir-name", "n", "--", "p"}, "dir-name=n;", 3, true},
      {"no options", {"--", "p"}, "", 1, true},
      {"nothing at all", {}, "", 0, false},
      {"a word first", {"set", "--dir", "d"}, "", 0, false},
      {"the program's own options after the dashes",
       {"--graphics", "--", "p", "--dir", "x", "--", "-g", "--bogus"},
       "graphics;",
       2,
       true},
      {"a shortened option", {"--gr", "--", "p"}, "", -1, false},
      {"a shortened option with its value", {"--di=d", "--", "p"}, "", -1, false},
      {"an unknown option", {"--bogus", "--", "p"}, "", -1, false},
      {"a letter", {"-g", "--", "p"}, "", -1, false},
      {"a value missing", {"--dir"}, "", -1, false},
      {"a value to a flag", {"--graphics=1", "--", "p"}, "", -1, false},
      {"a value refused", {"--dir", "refused", "--", "p"}, "", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> strings{"program"};
    strings.insert(strings.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings themselves, so the strings vector must be complete before
    // this point: growing it later could move short strings and leave argv dangling.
    argv.reserve(strings.size() + 1);
    for (std::string& string : strings) argv.push_back(string.data());
    // argv[argc] is null, as in a real main; the count passed below leaves it out.
    argv.push_back(nullptr);
    std::string taken;
    // The callback gets the option's index in known and a null value for a flag. "--dir=" hands
    // over an empty text, not null, and so is recorded as "dir=;". Returning false refuses the
    // value, which turns the whole reading into wrong use.
    const auto end = read_command_options(
        static_cast<int>(strings.size()), argv.data(), known, [&](std::size_t option, const char* value) {
          taken += std::string(known[option].name) + (value ? "=" + std::string(value) : "") + ";";
          return !value || std::string(value) != "refused";
        });
    // At wrong use only the missing result counts; options accepted before the bad one may already
    // stand in taken, so it is not compared.
    if (c.left < 0) {
      EXPECT_FALSE(end.has_value());
      continue;
    }
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(taken, c.taken);
    // left counts from the first argument and next from the program's name, hence the 1. With no
    // arguments at all next is 1, which equals argc.
    EXPECT_EQ(end->next, c.left + 1);
    EXPECT_EQ(end->after_dashes, c.after_dashes);
  }
}

// The whole text must be the number, so "1s" and " 1" are refused, as are zero, nan and inf. The
// upper bound lies somewhere from 1e6, still accepted, to below 1e7, which is refused.
TEST(CommandLine, AnAmountIsAPositiveNumberWholeAndBounded) {
  const struct {
    const char* text;
    std::optional<double> amount;
  } cases[] = {{"10", 10},           {"0.5", 0.5},          {"1e6", 1e6},         {"0", std::nullopt},
               {"-1", std::nullopt}, {"1e7", std::nullopt}, {"1s", std::nullopt}, {"", std::nullopt},
               {" 1", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(kabinet::platform::positive_amount(c.text), c.amount) << c.text;
}

// The status is the exit code, or 128 plus the signal's number if a signal ended the program.
struct Ran {
  int status = -1;
  std::string errors;
};

// A file that cannot be opened reads as an empty text, so a program that wrote nothing shows up as
// a failed comparison in the test.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// One of the suite's programs with the arguments, in the folder, its standard error kept.
Ran run_in(const std::filesystem::path& folder, const std::string& program, std::vector<std::string> arguments) {
  // The child changes folder before execv, so the programs' folder has to be an absolute path.
  const std::string path = std::string(KABINET_BIN_DIR) + "/" + program;
  arguments.insert(arguments.begin(), path);
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // The redirections are made in the child alone and survive execv. "errors" is emptied at each
    // run, so no case reads the messages of an earlier one. The null input keeps a program from
    // waiting for the keyboard.
    if (chdir(folder.c_str()) != 0 || !freopen("errors", "w", stderr) || !freopen("/dev/null", "r", stdin)) _exit(126);
    execv(path.c_str(), argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and buffered output copied from
    // the test process; 126 and 127 tell a failed preparation and a failed start from the statuses
    // the tests expect.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A program killed by signal 9, for example, gives 137.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file(folder / "errors")};
}

// Gives each test a folder of its own, with an empty harness script and a subfolder to run in, and
// removes it all afterwards.
class CommandLines : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* temporary = std::getenv("TMPDIR");
    // mkdtemp replaces the six X in place, so the pattern must be a writable string, and it holds
    // the real name only after the call. An empty TMPDIR counts as unset.
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/kabinet-command-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::filesystem::create_directory(folder_ / "sub");
    std::ofstream(folder_ / "script") << "";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

// A shell under the harness writes the arguments it was given, one a line, into the folder it runs in.
const std::vector<std::string> show_arguments = {"/bin/sh", "-c", "printf '%s\\n' \"$@\" > arguments", "sh"};

// The shell's output file proves two things at once: its content shows which arguments arrived,
// and its place shows which folder the harness chose. In the last case "--dir elsewhere" stands
// after the dashes, so the file must appear in the starting folder.
TEST_F(CommandLines, TheHarnessTakesBothFormsAndLeavesTheProgramsArgumentsAlone) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> program_arguments;
    std::string folder;  // where the program ran
  } cases[] = {
      {"options apart", {"--dir", "sub", "--command-timeout", "2.5"}, {"x"}, "sub"},
      {"options in one", {"--dir=sub", "--command-timeout=2.5", "--graphics"}, {"x"}, "sub"},
      {"the program's arguments that look like the harness's",
       {"--graphics"},
       {"--dir", "elsewhere", "--command-timeout=0", "--", "-x", "--graphics"},
       "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{"script", "script"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("--");
    // The last word of show_arguments becomes the shell's $0, so "$@" holds just the program's
    // arguments added next.
    arguments.insert(arguments.end(), show_arguments.begin(), show_arguments.end());
    arguments.insert(arguments.end(), c.program_arguments.begin(), c.program_arguments.end());
    const Ran run = run_in(folder_, "kabinet-monitor", arguments);
    EXPECT_EQ(run.status, 0) << run.errors;
    std::string expected;
    for (const std::string& argument : c.program_arguments) expected += argument + "\n";
    EXPECT_EQ(read_file(folder_ / c.folder / "arguments"), expected);
    // The first two cases both write into "sub"; without the removal the second could pass on the
    // file of the first.
    std::filesystem::remove(folder_ / c.folder / "arguments");
  }
}

// 64 is EX_USAGE of sysexits.h. Shortened names are among the cases because getopt_long by itself
// accepts any unambiguous beginning of a long name.
TEST_F(CommandLines, WrongUseGetsTheUsageAndStatus64) {
  const struct {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
  } cases[] = {
      {"the harness without the dashes", "kabinet-monitor", {"script", "script", "/bin/true"}},
      {"the harness with nothing after the dashes", "kabinet-monitor", {"script", "script", "--graphics", "--"}},
      {"the harness with a shortened option", "kabinet-monitor", {"script", "script", "--gr", "--", "/bin/true"}},
      {"the harness with a value to a flag",
       "kabinet-monitor",
       {"script", "script", "--graphics=1", "--", "/bin/true"}},
      {"the harness with no time", "kabinet-monitor", {"script", "script", "--command-timeout=0", "--", "/bin/true"}},
      {"the harness with a time of no number",
       "kabinet-monitor",
       {"script", "script", "--command-timeout", "1s", "--", "/bin/true"}},
      {"the room with no seats", "kabinet-monitor", {"web", "--seats=0", "--", "/bin/true"}},
      {"the room without the dashes", "kabinet-monitor", {"web", "--seats", "2", "/bin/true"}},
      {"the room with a shortened option", "kabinet-monitor", {"web", "--sea", "2", "--", "/bin/true"}},
      {"the room with a value missing", "kabinet-monitor", {"web", "--listen"}},
      {"the settings with a shortened option", "kabinet-settings", {"--fi", "f", "set", "notice", "x"}},
      {"the settings with a value missing", "kabinet-settings", {"--file"}},
      {"the settings with an option after the command", "kabinet-settings", {"set", "--file", "f", "notice"}},
      {"the settings forced to change one field", "kabinet-settings", {"--force", "set", "notice", "x"}},
      {"the shell with an argument", "shell", {"--desktop", "elsewhere"}},
      {"the shell with a value to a flag", "shell", {"--desktop=yes"}},
      {"a game with the shell's option", "eatall", {"--desktop"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran run = run_in(folder_, c.program, c.arguments);
    EXPECT_EQ(run.status, 64);
    // The usage must be the very first thing on standard error. An empty text is no trouble to
    // substr here and simply fails the comparison.
    EXPECT_EQ(run.errors.substr(0, 7), "usage: ") << run.errors;
  }
}

// A text that begins with dashes is the command's word, not an option.
TEST_F(CommandLines, TheSettingsToolTakesItsFileInOneAndTextsThatLookLikeOptions) {
  // Reading options stops at "set", so the second "--file" is the notice's text. The relative file
  // name lands in the test's folder because run_in starts the program there.
  const Ran run = run_in(folder_, "kabinet-settings", {"--file=settings.toml", "set", "notice", "--file"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(read_file(folder_ / "settings.toml").find("notice = \"--file\"\n"), std::string::npos);
}

}  // namespace
