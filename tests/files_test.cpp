// The numbered text files: the modes, the zones, the pieces and line feeds of a read line, the
// errors, the output file's replace and its end with the program, the locks, and the host's
// failures as run-time errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "runtime/file_system.h"
#include "runtime/kabinet.h"
#include "tests/bytes.h"
#include "tests/machine.h"

using namespace kabinet;
using kabinet::testing::fresh_machine;
using kabinet::testing::read_file;

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, closed at the end of the statement, so the bytes are on disk before
// the caller goes on. An existing file is emptied first.
void write_bytes(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

// The names in the current directory, sorted, one blank between them.
std::string listing() {
  // The iterator gives the names in no fixed order, and the set sorts them. It does give names
  // that begin with a dot, so a temporary file left behind shows in the result.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

// Every line of file 1 up to its end, joined by "|".
std::string lines_of_file_1() {
  // The end is asked before each read, because a read at the end is run-time error 62. Two bars
  // side by side are an empty line, as in "A||B"; no line at all and one single empty line both
  // give the empty string.
  std::string lines;
  for (bool first = true; !file_eof(1); first = false)
    lines += (first ? "" : "|") + std::string(read_file_line(1).bytes());
  return lines;
}

std::string lengths_of_lines_of_file_1() {
  // Sizes in place of bytes show where a long line was cut: 600 bytes read as "255|255|90".
  std::string lengths;
  for (bool first = true; !file_eof(1); first = false)
    lengths += (first ? "" : "|") + std::to_string(read_file_line(1).size());
  return lengths;
}

// Each test runs in a directory of its own as the current directory.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the six X, so it needs a buffer it may change, and the
    // directory's name is known only after the call. The old current directory is noted before it
    // is left, for TearDown to go back to.
    fresh_machine();
    std::string pattern = ::testing::TempDir() + "files_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(directory_);
  }
  void TearDown() override {
    // The order matters. Closing commits output files under names relative to the current
    // directory, so it comes while the test's directory is still current; the directory is left
    // before it is removed.
    close_files();
    unlock_file();
    fs::current_path(previous_);
    fs::remove_all(directory_);
  }
  void empty_directory() {
    // Closed first, since closing an output file puts it in the directory: done after the removal
    // it would leave a file for the next case.
    close_files();
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
  }

 private:
  fs::path directory_, previous_;
};

// One row of the table. With an error of 0 the result of run is compared with found; with any
// other, run has to end the process with that number as its exit status, and found is not looked
// at.
struct Edge_case {
  const char* name;
  std::optional<std::string> file_before;  // F before the case runs; none: there is no F
  std::function<std::string()> run;        // what the case finds ...
  std::string found;                       // ... as it should be, or
  int error = 0;                           // the run-time error that ends it
};

const Text F = "F"_t;

// The file is read back only after the close, which brings out whatever the append still holds.
// The newline print_file adds by default is CR LF, so "new" arrives as "new\r\n".
std::string append_line_to_f(const Text& line) {
  open_file("A"_t, 1, F);
  print_file(1, {line});
  close_files();
  return read_file("F");
}

// An output file appears under its name only at the close, so the read comes after it. With stay
// the CR LF is left out and the result is just the items' own bytes.
std::string write_f(std::initializer_list<Item> items, End end = newline) {
  open_file("O"_t, 1, F);
  print_file(1, items, end);
  close_files();
  return read_file("F");
}

// Leaves number 1 open at its end. The case that reads once more relies on this, and
// empty_directory closes the file before the next case.
std::string read_f() {
  open_file("I"_t, 1, F);
  return lines_of_file_1();
}

// A lambda that expects an error still returns an empty string, because run must return one; the
// process has ended before the value could be used.
const Edge_case edge_cases[] = {
    {"append to a missing file creates it", std::nullopt, [] { return append_line_to_f("new"_t); }, "new\r\n"},
    {"append to a file that ends with 26 writes over the 26", "old\r\n\x1a", [] { return append_line_to_f("new"_t); },
     "old\r\nnew\r\n"},
    {"append to a file without 26 writes at its end", "old\r\n", [] { return append_line_to_f("new"_t); },
     "old\r\nnew\r\n"},
    {"append cuts what lies past the end mark", std::string("old\r\n\x1a") + "garbage",
     [] { return append_line_to_f("n"_t); }, "old\r\nn\r\n"},
    {"an append opening that writes nothing keeps the end mark and what follows it",
     std::string("old\r\n\x1a") + "garbage",
     [] {
       // An empty text with stay yields no bytes. The file is cut at the first byte written, not
       // at the opening, so the mark and the garbage both survive.
       open_file("A"_t, 1, F);
       print_file(1, {""_t}, stay);
       close_files();
       return read_file("F");
     },
     std::string("old\r\n\x1a") + "garbage"},
    {"the first bytes written replace the end mark, a part of a line too", "old\r\n\x1a",
     [] {
       // Only the first bytes take the place of the 26; "rt" follows "pa" directly.
       open_file("A"_t, 1, F);
       print_file(1, {"pa"_t}, stay);
       print_file(1, {"rt"_t}, stay);
       close_files();
       return read_file("F");
     },
     "old\r\npart"},
    {"output empties the file, lower-case mode", "a long old text\r\n",
     [] {
       // The old text is longer than the new one, so a file merely written over from its start
       // would show a remainder.
       open_file("output"_t, 1, F);
       print_file(1, {"x"_t});
       close_files();
       return read_file("F");
     },
     "x\r\n"},
    {"a text, a zone and a number", std::nullopt,
     [] {
       // The text ends at column 6 and the zone fills up to 14, which is 8 blanks. The number has
       // a blank where a minus would stand and another after it.
       return write_f({"ABCDEF"_t, zone, 5});
     },
     "ABCDEF" + std::string(8, ' ') + " 5 \r\n"},
    {"two zones at column 0 are 28 blanks", std::nullopt,
     [] {
       // The first zone goes from column 0 to 14 and the second from 14 to 28.
       return write_f({zone, zone}, stay);
     },
     std::string(28, ' ')},
    {"a zone at column 14 is 14 blanks", std::nullopt,
     [] {
       // Column 14 is itself the start of a zone, so the step goes on to 28 and is not empty.
       return write_f({Text(std::string(14, 'x')), zone}, stay);
     },
     std::string(14, 'x') + std::string(14, ' ')},
    {"a line feed inside a text is one more byte of the line", std::nullopt,
     [] {
       // The line feed counts as a column: 5 bytes are written, and 14 - 5 = 9 blanks follow. Had
       // it started a new line, the zone would begin at column 2 and give 12.
       return write_f({"ab\ncd"_t, zone}, stay);
     },
     "ab\ncd" + std::string(9, ' ')},
    {"so is a CR LF inside a text", std::nullopt,
     [] {
       // 10 + 2 + 2 bytes make column 14, so two zones lead to 42, 28 blanks on. Had the CR LF
       // reset the column to 0, they would lead from 2 to 28, only 26 blanks.
       return write_f({"abcdefghij\r\nxy"_t, zone, zone, 7}, stay);
     },
     "abcdefghij\r\nxy" + std::string(28, ' ') + " 7 "},
    {"the column starts again after a newline", std::nullopt,
     [] {
       // The second line's zone starts at column 2 and gives 12 blanks. With the first line's 8
       // columns carried over it would start at 10 and give 4.
       open_file("O"_t, 1, F);
       print_file(1, {"abcdefgh"_t});
       print_file(1, {"ab"_t, zone, "c"_t});
       close_files();
       return read_file("F");
     },
     "abcdefgh\r\nab" + std::string(12, ' ') + "c\r\n"},
    {"no wrapping: a line of 100 bytes stays one line", std::nullopt,
     [] {
       return write_f({Text(std::string(60, 'a')), Text(std::string(40, 'b'))});
     },
     std::string(60, 'a') + std::string(40, 'b') + "\r\n"},
    {"a negative number and a real", std::nullopt,
     [] {
       // The minus takes the place of the leading blank. The two blanks between the numbers are
       // the one after -12 and the one before 2.5.
       return write_f({-12, 2.5});
     },
     "-12  2.5 \r\n"},
    {"A B CR LF C D reads as AB then CD", "AB\r\nCD", read_f, "AB|CD"},
    {"one read more is input past end", "AB\r\nCD",
     [] {
       // read_f has taken both lines and stopped at the end, so this read is the one too many.
       read_f();
       read_file_line(1);
       return std::string();
     },
     "", 62},
    {"an empty file is at its end at once", "", read_f, ""},
    {"an empty file has nothing to read", "",
     [] {
       open_file("I"_t, 1, F);
       return std::string(read_file_line(1).bytes());
     },
     "", 62},
    {"a line of 600 bytes comes as 255, 255, 90", std::string(600, 'x') + "\r\n",
     [] {
       // 600 = 255 + 255 + 90. The CR LF ends the last piece and adds no empty one.
       open_file("I"_t, 1, F);
       return lengths_of_lines_of_file_1();
     },
     "255|255|90"},
    {"a line of 255 bytes comes whole", std::string(255, 'x') + "\r\nab\r\n",
     [] {
       // The CR LF after a full piece belongs to that piece; left for the next read it would give
       // "255|0|2".
       open_file("I"_t, 1, F);
       return lengths_of_lines_of_file_1();
     },
     "255|2"},
    {"every line feed after a CR is skipped", "A\r\n\n\nB\r\n", read_f, "A|B"},
    {"a CR after a line feed of the line is part of it", "A\n\rB\r\nC", read_f, "A\n\rB|C"},
    {"a line feed with no CR before it is part of the line", "\nA\r\n", read_f, "\nA"},
    {"an empty line between two", "A\r\n\r\nB", read_f, "A||B"},
    {"a byte 26 ends the text",
     "A\r\nB\x1a"
     "C\r\n",
     read_f, "A|B"},
    {"opening an open number", "",
     [] {
       // The same file in the same mode is refused as well: what counts is that number 1 is in
       // use.
       open_file("I"_t, 1, F);
       open_file("I"_t, 1, F);
       return std::string();
     },
     "", 55},
    {"the mode B", "", [] { return open_file("B"_t, 1, F), std::string(); }, "", 54},
    {"the mode R", "", [] { return open_file("r"_t, 1, F), std::string(); }, "", 54},
    {"the mode X", "", [] { return open_file("X"_t, 1, F), std::string(); }, "", 54},
    {"an empty mode", "", [] { return open_file(Text(), 1, F), std::string(); }, "", 54},
    {"an empty name", std::nullopt, [] { return open_file("O"_t, 1, Text()), std::string(); }, "", 64},
    {"a name with a byte 0", std::nullopt,
     [] { return open_file("O"_t, 1, Text(std::string("F\0x", 3))), std::string(); }, "", 64},
    {"a missing input file", std::nullopt, [] { return open_file("I"_t, 1, F), std::string(); }, "", 53},
    {"an input file in a missing directory", std::nullopt,
     [] { return open_file("I"_t, 1, "nowhere/F"_t), std::string(); }, "", 76},
    {"an output file in a missing directory", std::nullopt,
     [] { return open_file("O"_t, 1, "nowhere/F"_t), std::string(); }, "", 76},
    {"an append file in a missing directory", std::nullopt,
     [] { return open_file("A"_t, 1, "nowhere/F"_t), std::string(); }, "", 76},
    {"a file on the way to the name", "", [] { return open_file("I"_t, 1, "F/G"_t), std::string(); }, "", 76},
    {"a directory as an input file", std::nullopt,
     [] {
       // The table can only prepare F, so the case makes its directory itself. It stays on disk
       // after the case's process has ended, and empty_directory removes it.
       fs::create_directory("D");
       return open_file("I"_t, 1, "D"_t), std::string();
     },
     "", 75},
    {"a directory as an output file", std::nullopt,
     [] {
       fs::create_directory("D");
       return open_file("O"_t, 1, "D"_t), std::string();
     },
     "", 75},
    {"file number 0", "", [] { return open_file("I"_t, 0, F), std::string(); }, "", 52},
    {"file number -1", "", [] { return open_file("I"_t, -1, F), std::string(); }, "", 52},
    {"file number 256", "", [] { return open_file("I"_t, 256, F), std::string(); }, "", 52},
    {"file number 255 is fine", "x\r\n",
     [] {
       // The highest number there is; the case before shows 256 refused with 52.
       open_file("I"_t, 255, F);
       return std::string(read_file_line(255).bytes());
     },
     "x"},
    {"printing to a number not open", std::nullopt, [] { return print_file(2, {"x"_t}), std::string(); }, "", 52},
    {"reading a number not open", std::nullopt, [] { return read_file_line(2), std::string(); }, "", 52},
    {"printing to an input file", "",
     [] {
       // Number 1 is open, so the error is 54 for the wrong mode, not the 52 of a number that is
       // not open.
       open_file("I"_t, 1, F);
       print_file(1, {"x"_t});
       return std::string();
     },
     "", 54},
    {"reading an output file", std::nullopt,
     [] {
       open_file("O"_t, 1, F);
       read_file_line(1);
       return std::string();
     },
     "", 54},
    {"the end of an append file", std::nullopt,
     [] {
       open_file("A"_t, 1, F);
       file_eof(1);
       return std::string();
     },
     "", 54},
    {"after close_files the number opens again", "x\r\n",
     [] {
       // Without the close the second opening would be error 55. The new opening reads from the
       // file's start again.
       open_file("I"_t, 1, F);
       close_files();
       open_file("I"_t, 1, F);
       return lines_of_file_1();
     },
     "x"},
};

TEST_F(Files, EdgeCases) {
  for (const Edge_case& edge : edge_cases) {
    SCOPED_TRACE(edge.name);
    // Also closes what the case before left open, such as the number 1 of read_f; otherwise the
    // next opening of it would fail with 55.
    empty_directory();
    // An empty string makes an empty F, while no value means no F at all: opening it for input
    // then succeeds in the one case and is error 53 in the other.
    if (edge.file_before) write_bytes("F", *edge.file_before);
    // A run-time error ends the process with its number as the exit status, so such a case runs in
    // a child process. The files it opened end with the child, but what it did to the directory
    // stays.
    if (edge.error != 0)
      EXPECT_EXIT(edge.run(), ::testing::ExitedWithCode(edge.error), "");
    else
      EXPECT_EQ(edge.run(), edge.found);
  }
}

// Lines that cross the read-ahead's blocks, and an end mark far into the file.
TEST_F(Files, LongFilesReadBackAndAppendAfterTheirMark) {
  const Text line(std::string(99, 'z'));
  // What the two prints below should leave for one count: for 7, the 99 letters and then " 7 ",
  // where format_number gives the leading blank and the last blank is added here.
  const auto numbered_line = [&](int count) {
    return std::string(line.bytes()) + std::string(format_number(count).bytes()) + " ";
  };
  open_file("O"_t, 1, F);
  // Each line is 99 letters, a number of 3 to 5 bytes with its blanks, and CR LF, which makes
  // 105890 bytes in all. The stay of the first print keeps both parts on one line.
  for (int count = 0; count < 1000; ++count) {
    print_file(1, {line}, stay);
    print_file(1, {count});
  }
  close_files();
  std::string expected;
  for (int count = 0; count < 1000; ++count) expected += numbered_line(count) + "\r\n";
  ASSERT_EQ(read_file("F"), expected);
  open_file("I"_t, 1, F);
  // Stops at the first difference, so that one lost or doubled byte is not reported again for
  // every later line.
  for (int count = 0; count < 1000; ++count) ASSERT_EQ(read_file_line(1).bytes(), numbered_line(count));
  EXPECT_TRUE(file_eof(1));
  close_files();

  // The 26 stands at offset 105890, behind all the lines, and the append has to find it there and
  // write over it.
  write_bytes("F", expected + "\x1a");
  open_file("A"_t, 1, F);
  print_file(1, {"end"_t});
  close_files();
  EXPECT_EQ(read_file("F"), expected + "end\r\n");
}

// An output file is out of sight until it is closed, and keeps the old file's permissions.
TEST_F(Files, OutputReplacesTheOldFileWhenClosed) {
  write_bytes("F", "old\r\n");
  // 0640 is not what a new file gets under the usual mask 022, which is 0644, so permissions
  // carried over can be told from fresh ones.
  chmod("F", 0640);
  open_file("O"_t, 1, F);
  print_file(1, {"new"_t});
  // The new line has been printed, yet the name still leads to the old file until the close.
  EXPECT_EQ(read_file("F"), "old\r\n");
  close_files();
  EXPECT_EQ(read_file("F"), "new\r\n");
  EXPECT_EQ(fs::status("F").permissions(), fs::perms(0640));
  EXPECT_EQ(listing(), "F");

  // With no old file to copy from, the permissions come from the mask: 0666 without 022 is 0644.
  // The mask is set here so that the result does not depend on the caller's, and is put back only
  // after the close.
  const mode_t mask = umask(022);
  open_file("O"_t, 1, "G"_t);
  close_files();
  umask(mask);
  EXPECT_EQ(fs::status("G").permissions(), fs::perms(0644));
  EXPECT_EQ(read_file("G"), "");
  EXPECT_EQ(listing(), "F G");
}

// An append file takes its lines whole: a line printed in parts reaches it at its newline, or
// at the close.
TEST_F(Files, AppendWritesALineAtItsEnd) {
  open_file("A"_t, 1, F);
  print_file(1, {"a"_t}, stay);
  print_file(1, {"b"_t}, stay);
  // Both parts are held back: nothing reaches the file before the newline.
  EXPECT_EQ(read_file("F"), "");
  print_file(1, {"c"_t});
  EXPECT_EQ(read_file("F"), "abc\r\n");
  // The close writes an unfinished line as it stands and adds no CR LF.
  print_file(1, {"left"_t}, stay);
  close_files();
  EXPECT_EQ(read_file("F"), "abc\r\nleft");
}

// An output file is committed only by an orderly end; every other end leaves the old file.
TEST_F(Files, TheProgramsEndCommitsOrDiscardsTheFiles) {
  struct End_case {
    const char* name;
    std::function<void()> end;
    int status;
    const char* output_after;  // F, rewritten
    const char* append_after;  // G, with a line not finished
  };
  // The status does not tell whether the files were committed: end_program, Ctrl-Break and
  // power-off all end with 0, and only the first replaces F and finishes G.
  const End_case ends[] = {
      {"end_program", [] { end_program(); }, 0, "new\r\n", "unfinished"},
      {"a run-time error", [] { locate(26); }, 5, "old\r\n", ""},
      {"Ctrl-Break",
       [] {
         // The key is simulated by its flag alone; the print after it is where the program notices
         // and ends.
         detail::machine().keyboard.break_pending.store(1);
         print({"x"_t});
       },
       0, "old\r\n", ""},
      {"power-off",
       [] {
         // As with the break, the flag does nothing until the runtime looks at it, here in the
         // delay.
         detail::machine().sync.power_off.store(1);
         delay(1);
       },
       0, "old\r\n", ""},
  };
  for (const End_case& end : ends) {
    SCOPED_TRACE(end.name);
    // Each end starts on a fresh machine, so a break or power-off flag raised for one cannot end
    // the next.
    fresh_machine();
    empty_directory();
    write_bytes("F", "old\r\n");
    // The files are opened in the child process that ends, and this process then looks at what is
    // left on disk.
    EXPECT_EXIT(
        {
          open_file("O"_t, 1, F);
          print_file(1, {"new"_t});
          open_file("A"_t, 2, "G"_t);
          print_file(2, {"unfinished"_t}, stay);
          end.end();
        },
        ::testing::ExitedWithCode(end.status), "");
    EXPECT_EQ(read_file("F"), end.output_after);
    EXPECT_EQ(read_file("G"), end.append_after);
    // No temporary file stays beside F and G, whether the output was committed or dropped.
    EXPECT_EQ(listing(), "F G");
  }
}

// A failure while the end commits is reported once, with the old file kept and no temporary
// file left: the error report's own end has nothing left to commit.
TEST_F(Files, AFailedCommitAtTheEndIsReported) {
  // D becomes a directory only after its opening. Made earlier, it would fail the opening itself,
  // also with 75, and no commit would be tried.
  write_bytes("F", "first\r\n");
  EXPECT_EXIT(
      {
        open_file("O"_t, 1, "D"_t);
        open_file("O"_t, 2, F);
        print_file(1, {"d"_t});
        print_file(2, {"second"_t});
        fs::create_directory("D");  // the rename over it fails
        end_program();
      },
      ::testing::ExitedWithCode(75), "");
  EXPECT_TRUE(fs::is_directory("D"));
  EXPECT_EQ(read_file("F"), "second\r\n");  // the other file is still closed in order
  EXPECT_EQ(listing(), "D F");
}

TEST_F(Files, TooManyOpenFilesIsErrorSixtySeven) {
  write_bytes("F", "");
  // A lambda, because the comma in the braces of few would split the macro's argument. It runs in
  // the child process, so the limit of 16 descriptors does not touch the tests that follow.
  const auto open_all_numbers_with_few_descriptors = [] {
    const rlimit few{16, 16};
    setrlimit(RLIMIT_NOFILE, &few);
    for (int number = 1; number <= 255; ++number) open_file("I"_t, number, F);
  };
  EXPECT_EXIT(open_all_numbers_with_few_descriptors(), ::testing::ExitedWithCode(67), "");
}

// A flock lock belongs to one opening of a file, so a new descriptor is refused even when the
// holder is this same process. LOCK_NB answers at once instead of waiting, and the close gives
// back a lock that was won. A file that cannot be opened also counts as false.
bool can_lock(const char* name) {
  const int descriptor = open(name, O_RDONLY | O_CLOEXEC);
  const bool locked = descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) == 0;
  if (descriptor >= 0) close(descriptor);
  return locked;
}

TEST_F(Files, AnAppendFileIsLockedWhileOpen) {
  open_file("A"_t, 1, F);
  EXPECT_FALSE(can_lock("F"));
  close_files();
  EXPECT_TRUE(can_lock("F"));
}

// The rewrite lock: on the lock file and on the file; on the file alone where no lock file can be
// made; on the lock file alone where there is no file yet.
TEST_F(Files, LockFileLocksTheLockFileAndTheFile) {
  write_bytes("F", "");
  const mode_t mask = umask(022);
  lock_file("L"_t, F);
  umask(mask);
  EXPECT_EQ(fs::status("L").permissions(), fs::perms(0644));
  EXPECT_FALSE(can_lock("L"));
  EXPECT_FALSE(can_lock("F"));
  lock_file("M"_t, "G"_t);  // lets L and F go
  EXPECT_TRUE(can_lock("L"));
  EXPECT_TRUE(can_lock("F"));
  EXPECT_FALSE(can_lock("M"));
  // No directory nowhere exists, so no lock file can be made and F alone is locked. The call has
  // let go of M as well.
  lock_file("nowhere/L"_t, F);
  EXPECT_TRUE(can_lock("M"));
  EXPECT_FALSE(can_lock("F"));
  unlock_file();
  EXPECT_TRUE(can_lock("F"));
  EXPECT_EQ(listing(), "F L M");  // lock files stay
  // With neither a lock file nor a G there is nothing to lock, so the error is reported. An empty
  // lock name is an error even though F is there to be locked.
  EXPECT_EXIT(lock_file("nowhere/L"_t, "G"_t), ::testing::ExitedWithCode(76), "");
  EXPECT_EXIT(lock_file(Text(), F), ::testing::ExitedWithCode(64), "");
}

// How many descriptors of this process are open on the named file.
int descriptors_on(const std::string& name) {
  // The links in /proc/self/fd hold absolute, resolved paths, so the name is brought to that form
  // before comparing.
  const fs::path file = fs::canonical(name);
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    // A descriptor may be closed between the listing and the reading of its link. The error code
    // keeps that from throwing, and the empty path it gives matches no file.
    std::error_code error;
    if (fs::read_symlink(entry.path(), error) == file) ++count;
  }
  return count;
}

// A rewrite by rename replaces the file while another waits for its lock: the waiter locks the
// new file, the one the name now names.
TEST_F(Files, LockFileLocksTheFileTheNameNamesOnceItHasTheLock) {
  write_bytes("F", "old");
  const int old_file = open("F", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(old_file, LOCK_EX), 0);
  std::thread waiter([] { lock_file("L"_t, F); });
  // Two descriptors on F, this test's and the waiter's, mean that the waiter has opened the old
  // file. The wait is bounded at 5000 steps of a millisecond.
  for (int wait = 0; wait < 5000 && descriptors_on("F") < 2; ++wait) usleep(1000);
  // Not an ASSERT: returning here would destroy a thread not yet joined, which terminates the
  // program.
  EXPECT_EQ(descriptors_on("F"), 2) << "the waiter never opened the file";
  write_bytes("N", "new");
  // The rename comes before the close that frees the old lock, so when the waiter gets its lock, F
  // already names another file.
  fs::rename("N", "F");
  close(old_file);
  waiter.join();
  // can_lock opens the new F, so a lock held on the replaced file alone would not stop it. The
  // lock outlives the thread that took it.
  EXPECT_FALSE(can_lock("F"));
  unlock_file();
  EXPECT_TRUE(can_lock("F"));
}

// A temporary file that its writer no longer holds locked (the writer was killed before its
// rename) is removed by the next output opening of the name; a live writer's, another name's,
// and what only looks like one stay.
TEST_F(Files, AnOutputOpeningRemovesTheTemporaryFilesOfDeadWriters) {
  // Only the first two are to go: a dot, the name, a dot and six characters, with no lock held.
  // The others have a writer, another name, five or seven characters, or no leading dot.
  for (const char* name : {".F.dead01", ".F.Z9aQ0x", ".F.live01", ".G.dead01", ".F.dead0", ".F.dead012", "F.dead01"})
    write_bytes(name, "x");
  // Its name fits the pattern, but it is a directory and has to stay.
  fs::create_directory(".F.dir001");
  const int live = open(".F.live01", O_RDONLY | O_CLOEXEC);
  // This lock plays the live writer and is held until the output file is closed.
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  open_file("O"_t, 1, F);
  print_file(1, {"new"_t});
  close_files();
  close(live);
  EXPECT_EQ(read_file("F"), "new\r\n");
  EXPECT_EQ(listing(), ".F.dead0 .F.dead012 .F.dir001 .F.live01 .G.dead01 F F.dead01");
}

TEST(HostErrors, MapOntoTheErrorTable) {
  struct Mapping {
    int error_number;
    const char* name;
    Error error;
  };
  // ENOENT does not say which part of a name is missing, so the name decides: "F" has no directory
  // that could be missing, while "nowhere/F" has one that does not exist. The root exists, so "/"
  // counts as a file not found.
  const Mapping mappings[] = {
      {ENOENT, "F", file_not_found},
      {ENOENT, "nowhere/F", path_not_found},
      {ENOENT, "/", file_not_found},
      {ENOTDIR, "F/G", path_not_found},
      {EMFILE, "F", too_many_files},
      {ENFILE, "F", too_many_files},
      {EACCES, "F", path_file_access_error},
      {EPERM, "F", path_file_access_error},
      {EISDIR, "F", path_file_access_error},
      {ENOMEM, "F", out_of_memory},
      {EROFS, "F", disk_write_protected},
      {ENOSPC, "F", disk_full},
      {EDQUOT, "F", disk_full},
      {EFBIG, "F", disk_full},
      {ENOMEDIUM, "F", disk_not_ready},
      {EBADMSG, "F", disk_media_error},
      {ENAMETOOLONG, "F", bad_file_name},
      {EIO, "F", device_io_error},
      {EINVAL, "F", device_io_error},
  };
  for (const Mapping& mapping : mappings) {
    SCOPED_TRACE(std::to_string(mapping.error_number) + " " + mapping.name);
    EXPECT_EQ(detail::host_error(mapping.error_number, mapping.name), mapping.error);
  }
}

}  // namespace
