// The shell's settings file: what read_settings refuses and why, what it gives in code page 866,
// where it looks, and the kabinet-settings tool that writes the file, at a pipe and at a terminal.
#include "settings/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "tests/bytes.h"

namespace kabinet::shell {
namespace {

// The tests run the two programs as built, from the folder the build names in KABINET_BIN_DIR, so
// a copy elsewhere on the PATH plays no part. The macro has to be a string literal or something a
// std::string can be made from.
const std::string tool = std::string(KABINET_BIN_DIR) + "/kabinet-settings";
const std::string shell_program = std::string(KABINET_BIN_DIR) + "/shell";

using testing::read_file;

// The search goes on after the inserted text, so a replacement may hold the text it replaces: the
// cases below swap the last password line for itself plus a new line, and that ends after one
// round. The text sought must not be empty, since an empty one is found at each position and the
// loop would not end. When nothing is found the text stays as it was, without a word.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Hashes of the settings' own kind, at the smallest limits so that the tests stay quick.
std::string argon2id_hash(std::string_view password) {
  // The size libsodium gives for a hash as text counts its closing NUL, so the array can be
  // returned as a C string.
  char hash[crypto_pwhash_STRBYTES];
  // The call fails when the memory for the hash can't be had. The check is an EXPECT because
  // gtest's ASSERT macros return without a value and so do not compile in a function that returns
  // a string.
  EXPECT_EQ(crypto_pwhash_argon2id_str(hash, password.data(), password.size(), crypto_pwhash_argon2id_OPSLIMIT_MIN,
                                       crypto_pwhash_argon2id_MEMLIMIT_MIN),
            0);
  return hash;
}

// The same hash with other parameters ("m=...,t=...,p=..."): what a hand-made file could hold.
std::string with_parameters(const std::string& hash, std::string_view parameters) {
  // In "$argon2id$v=19$m=8,t=1,p=1$salt$digest" the first position is the $ before m= and the
  // second the $ after p=1. What lies between is exchanged and both signs stay. Salt and digest
  // are kept as they were, so with different parameters the result has the form of a hash but no
  // longer fits the password it was made from.
  const std::size_t from = hash.find("$m="), to = hash.find('$', from + 1);
  return hash.substr(0, from + 1) + std::string(parameters) + hash.substr(to);
}

// Made by the same library but with the prefix $argon2i$ in place of $argon2id$, for the case that
// a real hash of the wrong kind is refused just like a text that is no hash.
std::string argon2i_hash(std::string_view password) {
  char hash[crypto_pwhash_STRBYTES];
  EXPECT_EQ(crypto_pwhash_argon2i_str(hash, password.data(), password.size(), crypto_pwhash_argon2i_OPSLIMIT_MIN,
                                      crypto_pwhash_argon2i_MEMLIMIT_MIN),
            0);
  return hash;
}

// Line by line, so that the places in the faults below can be counted.
constexpr char account_lines[] =
    "owner_name = \"Иван\"\n"          // 1
    "teacher_name = \"Мария\"\n"       // 2
    "owner_password = \"{hash}\"\n"    // 3
    "teacher_password = \"{hash}\"\n"  // 4
    "other_password = \"{hash}\"\n"    // 5
    "\n";                              // 6
constexpr char credit_texts_table[] =
    "[credit_texts]\n"                                                     // 7
    "notice = \"ё№\"\n"                                                    // 8
    "heading = \"Ёлка\"\n"                                                 // 9
    "credits = [\"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\", \"\"]\n"  // 10
    "menu_line = \"Esc\"\n";                                               // 11
// Still a template: the passwords read {hash} until a test puts a real one in. A test works on a
// copy of it.
const std::string good_file = std::string(account_lines) + credit_texts_table;

// Gives each test a new, empty folder and removes it afterwards. Several tests count the entries
// in it to show that nothing was left behind, so nothing else may be put there. The gtest names
// are written ::testing because a plain testing inside kabinet is the project's own namespace.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Returns 0 the first time and 1 when the library is ready already, which is so from the
    // second test of a process on; only a negative number is a failure.
    ASSERT_GE(sodium_init(), 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "kabinet-settings-XXXXXX").string();
    // mkdtemp writes the chosen letters over the X's in place, so the pattern must be a string
    // that can be changed, and it holds the folder's real name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // The name may hold folders, as in "config/kabinet/settings.toml", but they must exist by then.
  // A file already there is overwritten, and its mode is set anew.
  std::string write(const std::string& name, const std::string& content, mode_t mode = 0600) {
    std::string path = folder + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement. That
    // comes before the chmod, which is why a file can be given mode 0400 and still get its
    // content.
    std::ofstream(path, std::ios::binary) << content;
    EXPECT_EQ(chmod(path.c_str(), mode), 0);  // whatever the umask made of it
    return path;
  }

  std::string folder;
};

// One change to the good file and the fault it must give. With no replacement text no file is
// written at all; with a replacement but nothing to replace, the good file is written unchanged
// and only its mode differs; with both, each occurrence is exchanged.
struct Refusal {
  const char* name;
  // Must match the template letter for letter, {hash} included, because the change is made before
  // the placeholders are filled. A text that is not found leaves a good file, and the case then
  // fails for want of a fault.
  const char* from;  // the part of the good file changed
  const char* to;
  const char* fault;  // after the file's name; {path} for it again
  // Owner only unless the case is about permissions, so that no other case is refused for its
  // mode.
  mode_t mode = 0600;
};

// The line that a case puts into the file after the passwords, as its line 6.
constexpr char after_passwords[] = "other_password = \"{hash}\"\n";

// A place such as :3:18: is the line and the column, both from 1: owner_password takes 14 columns
// and " = " three more, so its value starts at 18. Too deep a nesting is placed at the character
// that goes too far: in a.b.c.d.e.f.g.h.i the eighth dot, in column 16, and in "x = [[[[[[[[[" the
// ninth bracket, in column 13.
const Refusal refusals[] = {
    {"no_file", nullptr, nullptr, ": no settings file here; make one with kabinet-settings"},
    // The TOML parser's faults, told in plain words with the line.
    {"text_not_closed", "owner_name = \"Иван\"", "owner_name = \"Иван",
     " line 1: a text is not closed (a \" is missing)"},
    {"text_not_closed_at_the_end", "menu_line = \"Esc\"\n", "menu_line = \"Esc",
     " line 11: a text is not closed (a \" is missing)"},
    {"literal_text_not_closed", "heading = \"Ёлка\"", "heading = 'Ёлка",
     " line 9: a text is not closed (a ' is missing)"},
    {"control_character_in_a_text", "heading = \"Ёлка\"", "heading = \"Ё\x01лка\"",
     " line 9: a text holds a control character; write it as an escape, such as \\t for a tab"},
    {"unknown_escape", "heading = \"Ёлка\"", "heading = \"C:\\dos\"",
     " line 9: a text holds an unknown escape; a \\ in a text is written \\\\"},
    {"missing_equals", "teacher_name = \"Мария\"", "teacher_name \"Мария\"",
     " line 2: a name is not followed by = and its value"},
    {"key_set_twice", after_passwords, "other_password = \"{hash}\"\nowner_name = \"Пётр\"\n",
     " line 6: owner_name is set twice"},
    {"table_twice", "menu_line = \"Esc\"\n", "menu_line = \"Esc\"\n[credit_texts]\n",
     " line 12: the table [credit_texts] is there twice"},
    {"table_header_not_closed", "[credit_texts]", "[credit_texts",
     " line 7: a table's name is not closed (a ] is missing)"},
    {"table_header_empty", "[credit_texts]", "[]",
     " line 7: a table's header is malformed: it is [name], alone on its line"},
    {"list_not_closed", "\"7\", \"\"]", "\"7\", \"\"",
     " line 11: a list is not closed (a ] is missing) or lacks a comma between its texts"},
    {"text_without_quotes", "menu_line = \"Esc\"", "menu_line = Esc",
     " line 11: a value is missing or is not one the file can hold (a text is written in quotes)"},
    {"two_values_on_a_line", "menu_line = \"Esc\"", "menu_line = \"Esc\" \"F1\"",
     " line 11: something follows the value on its line (one name = value a line)"},
    {"missing_name", "teacher_name = \"Мария\"\n", "", ": teacher_name is missing"},
    {"missing_password", "other_password = \"{hash}\"\n", "",
     ": other_password is missing; set it with kabinet-settings password other"},
    {"missing_credits", "credits = [\"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\", \"\"]\n", "",
     ": credit_texts.credits is missing"},
    {"missing_credit_texts", credit_texts_table, "", ": credit_texts.notice is missing"},
    {"credit_texts_not_a_table", credit_texts_table, "credit_texts = 1\n", ":7:16: credit_texts must be a table"},
    {"unknown_table", "[credit_texts]", "[other_texts]", ":7:2: unknown key other_texts"},
    {"name_of_wrong_type", "owner_name = \"Иван\"", "owner_name = 5", ":1:14: owner_name must be a string"},
    {"text_of_wrong_type", "menu_line = \"Esc\"", "menu_line = true",
     ":11:13: credit_texts.menu_line must be a string"},
    {"password_in_clear", "owner_password = \"{hash}\"", "owner_password = \"secret\"",
     ":3:18: owner_password must be a hash made by kabinet-settings"},
    {"password_of_wrong_type", "other_password = \"{hash}\"", "other_password = 1234",
     ":5:18: other_password must be a string"},
    {"hash_of_another_kind", "teacher_password = \"{hash}\"", "teacher_password = \"{argon2i}\"",
     ":4:20: teacher_password must be a hash made by kabinet-settings"},
    {"seven_credits", "\"7\", \"\"]", "\"7\"]", ":10:11: credit_texts.credits must be an array of 8 strings"},
    {"nine_credits", "\"7\", \"\"]", "\"7\", \"\", \"9\"]",
     ":10:11: credit_texts.credits must be an array of 8 strings"},
    {"credit_not_a_text", "\"7\", \"\"]", "\"7\", 8]", ":10:11: credit_texts.credits must be an array of 8 strings"},
    {"text_without_code_page_866_form", "heading = \"Ёлка\"", "heading = \"€\"",
     ":9:11: credit_texts.heading: \"€\" (U+20AC) has no code page 866 form"},
    {"credit_without_code_page_866_form", "\"3\"", "\"✓\"",
     ":10:22: credit 3 of credit_texts.credits: \"✓\" (U+2713) has no code page 866 form"},
    {"name_without_code_page_866_form", "teacher_name = \"Мария\"", "teacher_name = \"Marïa\"",
     ":2:16: teacher_name: \"ï\" (U+00EF) has no code page 866 form"},
    {"group_writable", nullptr, "",
     ": others can write to the settings file (mode 620) and so replace a password "
     "hash in it; let only its owner write it: chmod go-w {path}",
     0620},
    {"world_writable", nullptr, "",
     ": others can write to the settings file (mode 646) and so replace a password "
     "hash in it; let only its owner write it: chmod go-w {path}",
     0646},
    {"equal_names", "teacher_name = \"Мария\"", "teacher_name = \"Иван\"",
     ": owner_name and teacher_name are the same; the two accounts need different names"},
    {"unknown_key", "other_password = \"{hash}\"\n", "other_password = \"{hash}\"\nowner_pasword = \"x\"\n",
     ":6:1: unknown key owner_pasword"},
    {"relative_folder", after_passwords, "other_password = \"{hash}\"\nfolder = \"files\"\n",
     ":6:10: folder: \"files\" is not an absolute path (one from /)"},
    {"folder_of_wrong_type", after_passwords, "other_password = \"{hash}\"\nfolder = 1\n",
     ":6:10: folder must be a string"},
    {"unknown_credit_text", "menu_line = \"Esc\"\n", "menu_line = \"Esc\"\nfooter = \"\"\n",
     ":12:1: unknown key credit_texts.footer"},
    // The cost of a check, which the hash sets, stays within m=262144, t=8, p=4.
    {"hash_of_huge_cost", "owner_password = \"{hash}\"", "owner_password = \"{m=4194304,t=100,p=1}\"",
     ":3:18: owner_password: the hash asks for m=4194304 (KiB of memory), more than the 262144 allowed; make it "
     "again with kabinet-settings password owner"},
    {"hash_of_too_many_passes", "teacher_password = \"{hash}\"", "teacher_password = \"{m=65536,t=9,p=1}\"",
     ":4:20: teacher_password: the hash asks for t=9 (passes), more than the 8 allowed; make it again with "
     "kabinet-settings password teacher"},
    {"hash_of_too_many_lanes", "other_password = \"{hash}\"", "other_password = \"{m=65536,t=2,p=5}\"",
     ":5:18: other_password: the hash asks for p=5 (lanes), more than the 4 allowed; make it again with "
     "kabinet-settings password other"},
    {"hash_without_lanes", "owner_password = \"{hash}\"", "owner_password = \"{m=65536,t=2}\"",
     ":3:18: owner_password must be a hash made by kabinet-settings"},
    {"hash_cut_short", "owner_password = \"{hash}\"", "owner_password = \"$argon2id$v=19$m=65536,t=2,p=1$c2FsdA\"",
     ":3:18: owner_password must be a hash made by kabinet-settings"},
    {"name_holding_nul", "owner_name = \"Иван\"", "owner_name = \"Ив\\u0000ан\"",
     ":1:14: owner_name: holds a NUL (U+0000); no text may hold one"},
    {"text_holding_nul", "heading = \"Ёлка\"", "heading = \"Ёлка\\u0000\"",
     ":9:11: credit_texts.heading: holds a NUL (U+0000); no text may hold one"},
    {"credit_holding_nul", "\"2\"", "\"\\u0000\"",
     ":10:17: credit 2 of credit_texts.credits: holds a NUL (U+0000); no text may hold one"},
    // Nesting: up to 8 is the parser's to judge, beyond it is refused before parsing.
    {"dotted_name_of_8_parts", after_passwords, "other_password = \"{hash}\"\na.b.c.d.e.f.g.h = 1\n",
     ":6:1: unknown key a"},
    {"dotted_name_of_9_parts", after_passwords, "other_password = \"{hash}\"\na.b.c.d.e.f.g.h.i = 1\n",
     ":6:16: a dotted name of more than 8 parts; the settings' names have 2 at most"},
    {"header_of_9_parts", credit_texts_table, "[a.b . \"c\".'d'.e.f.g.h.i]\n",
     ":7:23: a dotted name of more than 8 parts; the settings' names have 2 at most"},
    {"arrays_8_deep", after_passwords, "other_password = \"{hash}\"\nx = [[[[[[[[1]]]]]]]]\n", ":6:1: unknown key x"},
    {"arrays_9_deep", after_passwords, "other_password = \"{hash}\"\nx = [[[[[[[[[1]]]]]]]]]\n",
     ":6:13: arrays and tables nested more than 8 deep; the settings nest 2 deep at most"},
    {"tables_9_deep", after_passwords, "other_password = \"{hash}\"\nx = {a={a={a={a={a={a={a={a={a=1}}}}}}}}}\n",
     ":6:29: arrays and tables nested more than 8 deep; the settings nest 2 deep at most"},
};

// gtest finds this function by the argument's type and uses it to show the parameter of a test;
// without it the struct would be printed as raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

// WithParamInterface adds the parameter alone. TestWithParam would bring a second ::testing::Test
// base besides the one that Folder has.
class Settings_refused : public Folder, public ::testing::WithParamInterface<Refusal> {};

// Builds the file of the case, reads it and compares the whole fault, so a change of wording, line
// or column shows up here.
TEST_P(Settings_refused, NamesTheFileAndTheField) {
  const Refusal& refusal = GetParam();
  std::string path = folder + "/settings.toml";
  // Without a replacement text the path stays that of a file never written, which is the case
  // no_file.
  if (refusal.to) {
    std::string content = good_file;
    // The change comes first because the new text may hold placeholders of its own, such as
    // {argon2i} or {m=65536,t=9,p=1}, which the lines below fill.
    if (refusal.from) replace_all(content, refusal.from, refusal.to);
    replace_all(content, "{argon2i}", argon2i_hash("x"));
    const std::string hash = argon2id_hash("x");
    // The braces are part of what is sought, so {m=65536,t=2} is not found inside
    // {m=65536,t=2,p=5}. A set of parameters used by a new case must be added to this list, or the
    // placeholder itself ends up in the file.
    for (const char* parameters : {"m=4194304,t=100,p=1", "m=65536,t=9,p=1", "m=65536,t=2,p=5", "m=65536,t=2"})
      replace_all(content, "{" + std::string(parameters) + "}", with_parameters(hash, parameters));
    replace_all(content, "{hash}", hash);
    path = write("settings.toml", content, refusal.mode);
  }
  std::string expected = path + refusal.fault;
  // The faults about permissions name the file a second time, in the chmod command they advise.
  replace_all(expected, "{path}", path);

  const Settings_read read = read_settings(path);
  EXPECT_EQ(read.fault, expected);
}

// The case's name becomes the last part of the test's name, so it must be unique in the table and
// made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Settings, Settings_refused, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

using Settings_read_test = Folder;

// The alias above gives these tests a suite name of their own, while the fixture is still Folder.
TEST_F(Settings_read_test, FileOfAnotherUserIsRefused) {
  // Only root may give a file away. A run without root reports the test as skipped and not as
  // passed.
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  std::string content = good_file;
  replace_all(content, "{hash}", argon2id_hash("x"));
  // The mode is the default 0600 and the content is good, so the owner alone is left as a reason
  // to refuse the file.
  const std::string path = write("settings.toml", content);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  EXPECT_EQ(read_settings(path).fault,
            path +
                ": the settings file belongs to user 65534, neither you nor root, who could replace a password "
                "hash in it");
}

// The expected bytes are written out and not computed, so they do not lean on the cp866 function
// below. И is U+0418, the ninth capital of the alphabet's block from U+0410, and so 0x80 + 8 =
// 0x88; ё and № lie outside the ranges that function knows.
TEST_F(Settings_read_test, GoodFileGivesCodePage866Texts) {
  std::string content = good_file;
  const std::string hash = argon2id_hash("x");
  replace_all(content, "{hash}", hash);
  const Settings_read read = read_settings(write("settings.toml", content));
  // An ASSERT, because the settings mean something only when there is no fault.
  ASSERT_EQ(read.fault, "");
  const Settings& settings = read.settings;
  EXPECT_EQ(settings.owner_name, "\x88\xa2\xa0\xad");        // Иван
  EXPECT_EQ(settings.teacher_name, "\x8c\xa0\xe0\xa8\xef");  // Мария
  EXPECT_EQ(settings.notice, "\xf1\xfc");                    // ё№
  EXPECT_EQ(settings.heading, "\xf0\xab\xaa\xa0");           // Ёлка
  EXPECT_EQ(settings.credits[0], "1");
  EXPECT_EQ(settings.credits[6], "7");
  EXPECT_EQ(settings.credits[7], "");
  EXPECT_EQ(settings.menu_line, "Esc");
  EXPECT_EQ(settings.owner_password, hash);
  EXPECT_EQ(settings.other_password, hash);
}

// Dots, brackets and braces inside strings and comments are text, however many: the strings of
// every kind, with the escapes and the quotes that would end a string read less carefully.
TEST_F(Settings_read_test, StringsAndCommentsDoNotNest) {
  // Each of the three, the dotted name, the brackets and the braces, goes beyond the limit of 8,
  // so a reader that took any of these texts for structure would refuse the file.
  const std::string deep = "a.b.c.d.e.f.g.h.i.j [[[[[[[[[[ {{{{{{{{{{";
  // The notice has an escaped quote in its middle and an escaped backslash right before its
  // closing quote. The heading is a literal string, where a backslash escapes nothing, so 'C:\'
  // ends at its second quote. A reader wrong about either would take the text after it for part of
  // the string, or the string's own content for structure.
  std::string content = std::string(account_lines) +
                        "# {deep}\n"
                        "[credit_texts] # {deep}\n"
                        "notice = \"{deep}\\\"{deep}\\\\\"\n"
                        "heading = 'C:\\' # {deep}\n"
                        "credits = [\n"
                        "  \"\"\"a\\\"\"\"{deep}\"\"\",\n"
                        "  '''{deep}'''', '{deep}',\n"
                        "  \"\"\"\"{deep}\"\"\"\", \"{deep}\",\n"
                        "  \"\"\"\\\n  {deep}\"\"\", # {deep}\n"
                        "  'C:\\', '{deep}',\n"
                        "]\n"
                        "menu_line = \"\"\n";
  // The hash is filled in by a separate call since the password lines come from the same template
  // as in the good file.
  replace_all(content, "{deep}", deep);
  replace_all(content, "{hash}", argon2id_hash("x"));
  const Settings_read read = read_settings(write("settings.toml", content));
  ASSERT_EQ(read.fault, "") << content;
  EXPECT_EQ(read.settings.notice, deep + "\"" + deep + "\\");
  EXPECT_EQ(read.settings.heading, "C:\\");
  // In the three-quote string a\""" the first quote is escaped and the two after it are too few to
  // close it, so all three belong to the text.
  EXPECT_EQ(read.settings.credits[0], "a\"\"\"" + deep);
  // Four single quotes at the end: three close the string and the one before them is content.
  EXPECT_EQ(read.settings.credits[1], deep + "'");
  EXPECT_EQ(read.settings.credits[2], deep);
  // Four quotes at either end: the outer three open or close the string and the inner one is
  // content.
  EXPECT_EQ(read.settings.credits[3], "\"" + deep + "\"");
  // A backslash at the end of a line drops the line break and the blanks after it, so the text
  // begins with the a of the dotted name.
  EXPECT_EQ(read.settings.credits[4], deep);
  EXPECT_EQ(read.settings.credits[5], deep);
  EXPECT_EQ(read.settings.credits[6], "C:\\");
  EXPECT_EQ(read.settings.credits[7], deep);
}

// The limits themselves are still allowed: m=262144, t=8, p=4 passes, while t=9 or p=5 is refused
// in the table above. Only the fault is looked at. No password is checked against these hashes, so
// the memory and passes they ask for are not spent.
TEST_F(Settings_read_test, HashesUpToTheCeilingAreTaken) {
  const std::string hash = argon2id_hash("x");
  for (const char* parameters : {"m=65536,t=2,p=1", "m=262144,t=8,p=4", "m=8,t=1,p=1"}) {
    std::string content = good_file;
    replace_all(content, "{hash}", with_parameters(hash, parameters));
    EXPECT_EQ(read_settings(write("settings.toml", content)).fault, "") << parameters;
  }
}

TEST_F(Settings_read_test, FileOfUpTo64KiBIsRead) {
  std::string content = good_file;
  replace_all(content, "{hash}", argon2id_hash("x"));
  content += "# ";
  // Fills a comment line so that the file has 65535 bytes, and the line break after it makes
  // 65536, the largest size taken. The subtraction is unsigned, so the content before it must be
  // shorter than that.
  content.append(65536 - 1 - content.size(), '-');
  content += '\n';
  EXPECT_EQ(read_settings(write("settings.toml", content)).fault, "");
  // One byte more, an empty line that changes no setting, makes 65537 bytes, and the size alone is
  // the reason for the refusal.
  content += '\n';
  const std::string path = write("settings.toml", content);
  EXPECT_EQ(read_settings(path).fault, path + ": larger than 65536 bytes; settings take a few kilobytes");
}

// Passwords can hold NUL bytes, as the key texts of the arrows and function keys do, so the
// lengths are given. A comparison that stopped at the NUL would take "a", "a\0" and "a\0P" for the
// same password as "a\0H".
TEST(Settings_password, MatchesOnlyTheSameBytes) {
  ASSERT_GE(sodium_init(), 0);
  const std::string hash = argon2id_hash(std::string_view("a\0H", 3));
  EXPECT_TRUE(password_matches(hash, std::string_view("a\0H", 3)));
  for (std::string_view other : {std::string_view("a"), std::string_view("a\0", 2), std::string_view("a\0P", 3),
                                 std::string_view("A\0H", 3), std::string_view()})
    EXPECT_FALSE(password_matches(hash, other)) << other.size();
  // What is stored must be a hash. A password in clear in its place does not match even itself.
  EXPECT_FALSE(password_matches("secret", "secret"));
}

// Sets the variables for one test and puts them back after it.
class Environment {
 public:
  // No value means that the variable is removed, which is not the same as an empty one. The old
  // value is copied before the change, because setenv may overwrite or free what getenv pointed
  // to.
  void set(const char* name, const std::optional<std::string>& value) {
    const char* before = std::getenv(name);
    saved_.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
    put(name, value);
  }
  // Backwards, so that a variable set twice ends with its first value: from 1 set to 2 and then 3,
  // the saved values are 1 and 2, and they are put back as 2 and then 1.
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
  }

 private:
  static void put(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // The names are kept as pointers, so they must outlive the object; the callers pass string
  // literals.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

using Settings_path_test = Folder;

// The files made here are empty because settings_path only chooses a path; whether the content is
// good is a matter for read_settings.
TEST_F(Settings_path_test, ChosenThenCredentialThenOwnWhenThereThenSystemWide) {
  write("home_file", "");
  std::filesystem::create_directories(folder + "/home/.config/kabinet");
  std::filesystem::create_directories(folder + "/config/kabinet");
  std::filesystem::create_directories(folder + "/credentials");
  write("home/.config/kabinet/settings.toml", "");
  write("config/kabinet/settings.toml", "");
  write("credentials/settings.toml", "");
  const std::string home = folder + "/home", config = folder + "/config", credentials = folder + "/credentials";
  // A value left out, {}, means that the variable is not set, while "" sets it to nothing; the
  // second case needs that difference.
  struct Case {
    const char* name;
    std::optional<std::string> chosen, xdg_config_home, home, credentials;
    std::string path;
  };
  // A chosen path is returned whether or not it exists; the other places count only when their
  // file is there. The service without the credential gets the home folder as its credentials
  // folder, which has no settings.toml directly in it. When XDG_CONFIG_HOME names an absolute
  // folder without the file, the one under HOME is not tried, though it exists, and the
  // system-wide path is given.
  const Case cases[] = {
      {"chosen, even when missing", folder + "/nowhere.toml", config, home, credentials, folder + "/nowhere.toml"},
      {"an empty choice is none", "", config, home, {}, config + "/kabinet/settings.toml"},
      {"a service's credential", {}, config, home, credentials, credentials + "/settings.toml"},
      {"a service without the credential", {}, config, home, home, config + "/kabinet/settings.toml"},
      {"the desktop's configuration folder", {}, config, home, {}, config + "/kabinet/settings.toml"},
      {"its file missing", {}, folder + "/empty", home, {}, "/etc/xdg/kabinet/settings.toml"},
      {"under HOME", {}, {}, home, {}, home + "/.config/kabinet/settings.toml"},
      {"a relative configuration folder is not used", {}, "config", home, {}, home + "/.config/kabinet/settings.toml"},
      {"no HOME", {}, {}, {}, {}, "/etc/xdg/kabinet/settings.toml"},
  };
  for (const Case& c : cases) {
    // Made anew in each round, so its destructor restores the variables before the next case sets
    // its own.
    Environment environment;
    environment.set("KABINET_SETTINGS", c.chosen);
    environment.set("XDG_CONFIG_HOME", c.xdg_config_home);
    environment.set("HOME", c.home);
    environment.set("CREDENTIALS_DIRECTORY", c.credentials);
    EXPECT_EQ(settings_path(), c.path) << c.name;
  }
}

// The tool, its standard input a pipe: as scripts run it.

struct Tool_run {
  // Stays at -1 when the program was not started because a pipe could not be made.
  int status = -1;
  std::string out, err;
  bool hung = false;  // still running at the deadline, and killed
};

// Both outputs until the program closes them, for half a minute at most: an upper bound on a
// hang, not a measure of speed. A program still running then is killed.
void drain(pid_t pid, int out, int err, Tool_run& run) {
  // Both outputs are read in turn as they fill. Reading one to its end first could block for good,
  // with the program waiting for room in the other pipe. The function takes over both descriptors
  // and closes them on every way out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pollfd watched[] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  // In the same order as the descriptors above, so that one index serves both arrays.
  std::string* texts[] = {&run.out, &run.err};
  for (int open = 2; open > 0;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // The time left is worked out anew in each round, so a program that keeps writing does not
    // push the deadline back. After the kill the caller still has to wait for the process and then
    // gets 128 + 9 = 137 as its status.
    if (left <= 0) {
      run.hung = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(watched, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A closed output has descriptor -1, which poll skips, so the other one can be read on
      // alone.
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(watched[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      // Reached at the end of the output, where read gives 0, and also at a read error; either way
      // nothing more comes from this descriptor.
      close(watched[i].fd);
      watched[i].fd = -1;  // no longer polled
      --open;
    }
  }
  // Only after leaving the loop early, at the deadline or when poll failed, is one of them still
  // open.
  for (const pollfd& output : watched)
    if (output.fd >= 0) close(output.fd);
}

// The array points into the strings it is given, so both must outlive it and stay unchanged until
// execv. The null at its end is how execv finds the last argument. The const_cast serves the
// signature only, as execv does not write to the strings.
std::vector<char*> argv_of(const std::string& program, std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

// Waits without a limit, so callers first read the program's output to its end or kill it. A
// signal gives 128 plus its number, as shells report it, which keeps it apart from the exit
// statuses the tests expect.
int exit_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using Environment_changes = std::vector<std::pair<const char*, std::optional<std::string>>>;

// With a stack of the size given (0: the test's own).
Tool_run run_program(const std::string& program, std::vector<std::string> arguments, const std::string& input,
                     const Environment_changes& environment, rlim_t stack = 0) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  // Built before the fork, so that the child has the argument list at hand and need not allocate
  // memory for it.
  std::vector<char*> argv = argv_of(program, arguments);
  signal(SIGPIPE, SIG_IGN);  // a tool that ends without reading its input must not end the test
  const pid_t pid = fork();
  if (pid == 0) {
    // A signal that is ignored stays ignored across execv, so the program would otherwise start
    // with a SIGPIPE unlike the one it has when run from a shell.
    signal(SIGPIPE, SIG_DFL);
    // Changed in the child alone, so nothing has to be put back in the test. No value removes the
    // variable.
    for (const auto& [name, value] : environment) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    const rlimit stack_limit{stack, stack};
    // Set before execv because the limit carries over to the program started. The status 126 tells
    // a refused limit from a failed execv, which gives 127.
    if (stack != 0 && setrlimit(RLIMIT_STACK, &stack_limit) != 0) _exit(126);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // The copies on 0, 1 and 2 remain. Were the writing end of the input left open here, the
    // program would hold its own input open and would not see its end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    execv(argv[0], argv.data());
    // _exit and not exit, so that the child does not flush buffers or run exit handlers that
    // belong to the test.
    _exit(127);
  }
  close(in[0]);
  // The test must give up its own copies of the writing ends; as long as one is open, drain does
  // not see the end of that output.
  close(out[1]);
  close(err[1]);
  // Small: the pipe takes it at once.
  if (write(in[1], input.data(), input.size()) < 0) {
    // The one failure allowed is a program that has ended without reading, as when it refuses its
    // arguments.
    EXPECT_EQ(errno, EPIPE);
  }
  // This is what the program sees as the end of its input. With an empty input there is then not
  // even one line, which the tool must tell from an empty line.
  close(in[1]);
  Tool_run run;
  // First the outputs, then the status: a program blocked on a full pipe would not end, and the
  // wait for the status has no deadline of its own.
  drain(pid, out[0], err[0], run);
  run.status = exit_status(pid);
  return run;
}

Tool_run run_tool(std::vector<std::string> arguments, const std::string& input = "",
                  const Environment_changes& environment = {}) {
  return run_program(tool, std::move(arguments), input, environment);
}

std::string cp866(std::string_view utf8_of_test) {
  // The few letters the tests type, by the table of the character set.
  std::string bytes;
  // Takes ASCII and two-byte UTF-8 sequences, and of the latter only U+0410 to U+044F give a byte;
  // ё is dropped. A character of three bytes, such as №, must not be passed in, since the step is
  // two bytes.
  for (std::size_t i = 0; i < utf8_of_test.size();) {
    const auto lead = static_cast<unsigned char>(utf8_of_test[i]);
    if (lead < 0x80) {
      bytes += static_cast<char>(lead);
      ++i;
      continue;
    }
    // For п, the bytes D0 BF: 0x10 shifted by six is 0x400, and with 0x3F it is U+043F. That is
    // 0x2F after U+0410, which gives 0x80 + 0x2F = 0xAF. The next letter, р, starts the second
    // range at 0xE0, since code page 866 does not keep the small letters together.
    const char32_t c = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8_of_test[i + 1]) & 0x3F);
    i += 2;
    if (c >= 0x410 && c < 0x440) bytes += static_cast<char>(0x80 + c - 0x410);  // А..п
    if (c >= 0x440 && c < 0x450) bytes += static_cast<char>(0xE0 + c - 0x440);  // р..я
  }
  return bytes;
}

using Settings_tool = Folder;

// Follows a file from nothing to one the shell takes, step by step as a person would make it, and
// then looks for the passwords in its bytes.
TEST_F(Settings_tool, MakesFileTheShellTakesWithNoPasswordInClear) {
  const std::string path = folder + "/settings.toml";
  const Tool_run first = run_tool({"--file", path, "set", "owner_name", "Иван"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "kabinet-settings: made " + path +
                           " with the standard names and texts; the shell takes it once these are set too: "
                           "owner_password, teacher_password, other_password\n");
  // The names and texts are filled in by the first set, so the first thing still missing is a
  // password.
  EXPECT_EQ(read_settings(path).fault,
            path + ": owner_password is missing; set it with kabinet-settings password owner");
  // The name has quotes and a backslash, which must survive being written to the file and read
  // back. The password lines end in a line feed, in a carriage return and line feed, and in
  // nothing before the line feed, which is an empty password and allowed.
  const std::vector<std::pair<std::vector<std::string>, std::string>> steps = {
      {{"set", "teacher_name", "Мария \"М\" \\ П"}, ""},
      {{"set", "heading", "Ёлка"}, ""},
      {{"set", "credit_8", "№8"}, ""},
      {{"password", "owner"}, "пароль\n"},
      {{"password", "teacher"}, "мел\r\n"},
      {{"password", "other"}, "\n"},
  };
  for (const auto& [arguments, input] : steps) {
    std::vector<std::string> with_file = {"--file", path};
    with_file.insert(with_file.end(), arguments.begin(), arguments.end());
    const Tool_run run = run_tool(with_file, input);
    EXPECT_EQ(run.status, 0) << arguments[1] << ": " << run.err;
    // Once the file exists, a change that succeeds says nothing on either output.
    EXPECT_EQ(run.out + run.err, "") << arguments[1];
  }

  const Settings_read read = read_settings(path);
  ASSERT_EQ(read.fault, "");
  EXPECT_EQ(read.settings.owner_name, cp866("Иван"));
  EXPECT_EQ(read.settings.teacher_name, cp866("Мария \"М\" \\ П"));
  EXPECT_EQ(read.settings.heading, "\xf0\xab\xaa\xa0");
  // credit_8 counts from 1 and the array from 0. The expected text is in two literals because
  // \xfc8 would be read as one hexadecimal escape.
  EXPECT_EQ(read.settings.credits[7],
            "\xfc"
            "8");
  // The texts never set are the standard ones, the menu's help line among them.
  const Field_values standard = standard_values();
  // The standard texts are UTF-8, while the settings read are in code page 866, so they are
  // converted before they are compared.
  EXPECT_EQ(read.settings.notice, cp866(*value_of(standard, Field::notice)));
  EXPECT_EQ(read.settings.menu_line, cp866(*value_of(standard, Field::menu_line)));

  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  const std::string content = read_file(path);
  // Looked for in both encodings, since the tool reads UTF-8 but hashes code page 866 bytes, and
  // either could have been written.
  for (const std::string& clear : {std::string("пароль"), cp866("пароль"), std::string("мел"), cp866("мел")})
    EXPECT_EQ(content.find(clear), std::string::npos) << clear;

  // The shell's prompt works with the bytes the keys give, so the hash must be made from the code
  // page 866 form and not from what came in on the pipe.
  EXPECT_TRUE(password_matches(read.settings.owner_password, cp866("пароль")));
  EXPECT_FALSE(password_matches(read.settings.owner_password, cp866("Пароль")));
  EXPECT_FALSE(password_matches(read.settings.owner_password, cp866("пароль") + " "));
  EXPECT_FALSE(password_matches(read.settings.owner_password, "пароль"));  // UTF-8 is not what the keys give
  EXPECT_TRUE(password_matches(read.settings.teacher_password, cp866("мел")));
  // The carriage return before the line feed was taken as part of the line's end and not hashed.
  EXPECT_FALSE(password_matches(read.settings.teacher_password, cp866("мел") + "\r"));
  EXPECT_TRUE(password_matches(read.settings.other_password, ""));
  EXPECT_FALSE(password_matches(read.settings.other_password, " "));
}

// Status 1 is for a request that is understood but refused, 64 (EX_USAGE in sysexits.h) for a
// command line that is not one of the tool's. For 64 the case leaves its expected words empty, and
// only the start of the usage text is checked.
TEST_F(Settings_tool, RefusesAndWritesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    const char* existing;  // the file before, left as it was; none when null
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"a text without a code page 866 form",
       {"set", "heading", "€"},
       "",
       nullptr,
       1,
       "kabinet-settings: heading: \"€\" (U+20AC) has no code page 866 form\n"},
      {"a text that is not UTF-8",
       {"set", "notice", "\xff"},
       "",
       nullptr,
       1,
       "kabinet-settings: notice: not a UTF-8 text\n"},
      {"a password without a code page 866 form",
       {"password", "owner"},
       "ключ€\n",
       nullptr,
       1,
       "kabinet-settings: the password has a character that code page 866 lacks, so no key gives it; nothing "
       "written\n"},
      {"no password line at all",
       {"password", "other"},
       "",
       nullptr,
       1,
       "kabinet-settings: no password on standard input; nothing written\n"},
      {"a text that would make the file too large for the shell",
       {"set", "notice", std::string(70000, 'x')},
       "",
       nullptr,
       1,
       "kabinet-settings: the texts would make {path} larger than 65536 bytes, which the shell refuses; nothing "
       "written\n"},
      {"a field of no name", {"set", "owner_pasword", "x"}, "", nullptr, 64, ""},
      {"a password in clear", {"set", "owner_password", "x"}, "", nullptr, 64, ""},
      {"an account of no name", {"password", "pupil"}, "x\n", nullptr, 64, ""},
      {"a file with a fault",
       {"set", "owner_name", "Иван"},
       "",
       "owner_name = 5\n",
       1,
       "kabinet-settings: {path}:1:14: owner_name must be a string\n"},
  };
  for (const Case& c : cases) {
    const std::string path = folder + "/settings.toml";
    // Takes away what the case before left, since the last check counts the entries in the folder.
    std::filesystem::remove(path);
    if (c.existing) write("settings.toml", c.existing);
    std::vector<std::string> arguments = {"--file", path};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Tool_run run = run_tool(arguments, c.input);
    EXPECT_EQ(run.status, c.status) << c.name;
    std::string says = c.says;
    replace_all(says, "{path}", path);
    if (c.status == 64)
      EXPECT_EQ(run.err.substr(0, 7), "usage: ") << c.name;
    else
      EXPECT_EQ(run.err, says) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    if (c.existing)
      EXPECT_EQ(read_file(path), c.existing) << c.name;
    else
      EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    // Counts all entries, so a temporary file left beside the settings fails the test too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), c.existing ? 1 : 0) << c.name;
  }
}

// init makes a file the shell takes at once, and replaces one only when told to.
TEST_F(Settings_tool, InitMakesAWholeFileAndKeepsOneThatIsThere) {
  const std::string path = folder + "/settings.toml";
  // One line a password, in the order owner, teacher, other; the checks below tell whether each
  // went to its own account.
  const Tool_run made = run_tool({"--file", path, "init"}, "ключ\nмел\nгость\n");
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "kabinet-settings: made " + path +
                          " with the standard names and texts; change them with kabinet-settings set\n");
  const Settings_read read = read_settings(path);
  ASSERT_EQ(read.fault, "");
  const Field_values standard = standard_values();
  EXPECT_EQ(read.settings.owner_name, cp866(*value_of(standard, Field::owner_name)));
  EXPECT_EQ(read.settings.menu_line, cp866(*value_of(standard, Field::menu_line)));
  EXPECT_TRUE(password_matches(read.settings.owner_password, cp866("ключ")));
  EXPECT_TRUE(password_matches(read.settings.teacher_password, cp866("мел")));
  EXPECT_TRUE(password_matches(read.settings.other_password, cp866("гость")));
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  const std::string before = read_file(path);

  // The input is good this time, so the file already there is the only reason for the refusal.
  const Tool_run again = run_tool({"--file", path, "init"}, "a\nb\nc\n");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "kabinet-settings: " + path + " is there already; kabinet-settings --file " + path +
                           " --force init replaces it\n");
  EXPECT_EQ(read_file(path), before);

  // Two lines for three passwords. Even with --force the old file must stay as it was and not be
  // replaced by one that lacks a password.
  const Tool_run short_of_one = run_tool({"--file", path, "--force", "init"}, "a\nb\n");
  EXPECT_EQ(short_of_one.status, 1);
  EXPECT_EQ(short_of_one.err, "kabinet-settings: no password on standard input; nothing written\n");
  EXPECT_EQ(read_file(path), before);

  const Tool_run forced = run_tool({"--file", path, "--force", "init"}, "a\nb\nc\n");
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_TRUE(password_matches(read_settings(path).settings.other_password, "c"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  // --force belongs to init; with set it is a usage error.
  EXPECT_EQ(run_tool({"--file", path, "--force", "set", "heading", "x"}).status, 64);
}

TEST_F(Settings_tool, WritesTheUsersOwnFileUnlessOneIsChosen) {
  const std::string config = folder + "/config";
  // KABINET_SETTINGS is removed for the run, because one set where the tests are started would win
  // over the folder given here.
  const Tool_run own =
      run_tool({"set", "owner_name", "Иван"}, "", {{"KABINET_SETTINGS", std::nullopt}, {"XDG_CONFIG_HOME", config}});
  EXPECT_EQ(own.status, 0) << own.err;
  const std::string own_path = config + "/kabinet/settings.toml";
  // Neither folder existed, so both were made by the tool, and both must be closed to other users.
  for (const std::string& made : {config, config + "/kabinet"}) {
    struct stat status {};
    ASSERT_EQ(stat(made.c_str(), &status), 0) << made;
    EXPECT_EQ(status.st_mode & 0777, 0700u) << made;
  }
  EXPECT_EQ(read_settings(own_path).fault,
            own_path + ": owner_password is missing; set it with kabinet-settings password owner");

  // The user's own file exists by now, and still the change goes to the chosen one and leaves the
  // own one alone.
  const std::string chosen = folder + "/chosen.toml";
  const Tool_run chosen_run =
      run_tool({"set", "teacher_name", "Мария"}, "", {{"KABINET_SETTINGS", chosen}, {"XDG_CONFIG_HOME", config}});
  EXPECT_EQ(chosen_run.status, 0) << chosen_run.err;
  EXPECT_NE(read_file(chosen).find("teacher_name = \"Мария\""), std::string::npos);
  EXPECT_EQ(read_file(own_path).find("Мария"), std::string::npos);
}

// A system-wide file must stay readable by the users who run the shell; no file becomes writable
// by them.
TEST_F(Settings_tool, KeepsOnlyTheReadPermissionsOfOthers) {
  for (mode_t before : {0600, 0640, 0644, 0400}) {
    const std::string path = write("settings.toml", "owner_name = \"Иван\"\n", before);
    const Tool_run run = run_tool({"--file", path, "set", "menu_line", "Esc"});
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // Read permission of group and others is kept and the owner can read and write: 0640 stays
    // 0640, 0644 stays 0644, and 0400 becomes 0600.
    EXPECT_EQ(status.st_mode & 0777, 0600u | (before & 0044)) << std::oct << before;
  }
}

std::string repeated(std::string_view part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

// Files that crashed or held the readers: each is refused at once, in the same words, by the shell
// before it shows anything (on a machine no monitor would show) and by kabinet-settings, which then
// writes nothing. Both run on a
// stack of 1 MiB, which 5,000 parts of a dotted name used to overflow in the TOML parser.
TEST_F(Settings_tool, HostileFileIsRefusedByTheShellAndTheTool) {
  enum class Kind { file, fifo, folder };
  struct Case {
    const char* name;
    Kind kind;
    std::string content;
    std::string fault;  // after the file's name
  };
  const std::string too_many_parts = "a dotted name of more than 8 parts; the settings' names have 2 at most";
  const std::string too_deep = "arrays and tables nested more than 8 deep; the settings nest 2 deep at most";
  const std::string not_a_file = ", not a regular file; the settings are read from a file";
  // The columns come from the ninth part or level. In the header the bracket takes column 1, so
  // the eighth dot is in column 17; in the key it is in 16. The inline tables open in columns 5,
  // 8, 11 and so on, the ninth in 29. The header of 35,000 parts has 70,002 bytes and is refused
  // for its size, so the size is judged before the nesting.
  const Case cases[] = {
      {"a table header of 5,000 parts", Kind::file, "[" + repeated("a.", 4999) + "a]\n", ":1:17: " + too_many_parts},
      {"a key of 5,000 parts", Kind::file, "a" + repeated(".a", 4999) + " = 1\n", ":1:16: " + too_many_parts},
      {"a key of 5,000 parts after a literal string ending in a backslash", Kind::file,
       "x = {a = 'C:\\', b" + repeated(".a", 4999) + " = 1}\n", ":1:32: " + too_many_parts},
      {"arrays 5,000 deep", Kind::file, "x = " + repeated("[", 5000) + "\n", ":1:13: " + too_deep},
      {"inline tables 5,000 deep", Kind::file, "x = " + repeated("{a=", 5000) + "\n", ":1:29: " + too_deep},
      {"a table header of 35,000 parts, 70 KB", Kind::file, "[" + repeated("a.", 34999) + "a]\n",
       ": larger than 65536 bytes; settings take a few kilobytes"},
      {"a FIFO that no one writes", Kind::fifo, "", ": a FIFO" + not_a_file},
      {"a folder", Kind::folder, "", ": a folder" + not_a_file},
  };
  constexpr rlim_t stack = 1 << 20;
  for (const Case& c : cases) {
    const std::string path = folder + "/settings.toml";
    // remove_all, since the case before may have left a FIFO or a folder in place of a file.
    std::filesystem::remove_all(path);
    if (c.kind == Kind::file) {
      write("settings.toml", c.content);
    } else if (c.kind == Kind::fifo) {
      // Opening a FIFO for reading normally waits until someone opens it for writing, which no one
      // does here; a reader that did so would run into the deadline and be reported as hung.
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else {
      ASSERT_TRUE(std::filesystem::create_directory(path));
    }
    const std::string fault = path + c.fault;

    const Tool_run shell = run_program(
        shell_program, {}, "",
        {{"KABINET_SETTINGS", path}, {"KABINET_MONITOR", "none"}, {"KABINET_ADAPTER_FD", std::nullopt}}, stack);
    EXPECT_FALSE(shell.hung) << c.name;
    // EX_CONFIG in sysexits.h. A crash from a stack overflow would show as 128 plus the signal's
    // number.
    EXPECT_EQ(shell.status, 78) << c.name;
    EXPECT_EQ(shell.err, "shell: " + fault + "\n") << c.name;
    EXPECT_EQ(shell.out, "") << c.name;

    // The field to be set is a valid one, so the fault can only come from reading the file that is
    // there, before anything is written.
    const Tool_run tool_run = run_program(tool, {"--file", path, "set", "menu_line", "Esc"}, "", {}, stack);
    EXPECT_FALSE(tool_run.hung) << c.name;
    EXPECT_EQ(tool_run.status, 1) << c.name;
    EXPECT_EQ(tool_run.err, "kabinet-settings: " + fault + "\n") << c.name;
    // Only a regular file is read back; reading the FIFO would block the test itself.
    if (c.kind == Kind::file) {
      EXPECT_EQ(read_file(path), c.content) << c.name;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << c.name;
  }
}

// The tool at a terminal: the keys typed, each as the shell's prompt gets it.

struct Terminal_run {
  int status = -1;
  // Everything the terminal displayed, both outputs and any echo in one text, with each line feed
  // turned into a carriage return and line feed.
  std::string shown;
};

// Types each answer once the tool has asked for it (a password, then the same again, and so on
// for each account asked), and reads all it shows until it ends.
Terminal_run run_tool_at_terminal(std::vector<std::string> arguments, const std::vector<std::string>& answers) {
  // Answers go in pairs: those with an even index wait for the end of the first prompt, those with
  // an odd index for the second.
  static const char* const prompts[] = {"gives up): ", "again: "};
  std::vector<char*> argv = argv_of(tool, arguments);
  int terminal = -1;
  // The tool gets a new terminal as its three standard streams and its controlling terminal, so it
  // asks for the password as it does with a person; the other side stays with the test.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  Terminal_run run;
  if (pid < 0) return run;
  // The search for a prompt starts after the last one answered, so one prompt is not answered
  // twice. It runs over all the text so far, so a prompt that arrives in two reads is found as
  // well.
  std::size_t answered = 0, asked_from = 0;
  for (;;) {
    pollfd watched{terminal, POLLIN, 0};
    // Half a minute of silence, not of the whole run: each output starts the time again.
    if (poll(&watched, 1, 30000) <= 0) {
      ADD_FAILURE() << "the tool neither asked nor ended; it showed: " << run.shown;
      kill(pid, SIGKILL);
      break;
    }
    char buffer[1024];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO: the tool has ended and closed the terminal
    run.shown.append(buffer, static_cast<std::size_t>(got));
    // With all the answers typed the loop only goes on reading until the tool ends.
    if (answered < answers.size()) {
      const std::size_t prompt = run.shown.find(prompts[answered % 2], asked_from);
      if (prompt != std::string::npos) {
        asked_from = prompt + 1;
        EXPECT_EQ(write(terminal, answers[answered].data(), answers[answered].size()),
                  static_cast<ssize_t>(answers[answered].size()));
        ++answered;
      }
    }
  }
  // Hangs up the tool's terminal before its status is waited for.
  close(terminal);
  run.status = exit_status(pid);
  return run;
}

// init at a terminal: each of the three accounts asked by name, each password twice.
TEST_F(Settings_tool, InitAsksForTheThreePasswordsAtTheTerminal) {
  const std::string path = folder + "/settings.toml";
  // The Enter key sends a carriage return, not a line feed. Three different passwords show that
  // none lands in another account.
  const Terminal_run run = run_tool_at_terminal({"--file", path, "init"}, {"a\r", "a\r", "b\r", "b\r", "c\r", "c\r"});
  EXPECT_EQ(run.status, 0) << run.shown;
  std::size_t at = 0;
  for (const char* account : {"owner", "teacher", "other"}) {
    // Each search starts where the last name was found, so the accounts must be asked in this
    // order.
    at = run.shown.find(std::string("New password for ") + account, at);
    EXPECT_NE(at, std::string::npos) << account << ": " << run.shown;
  }
  const Settings_read read = read_settings(path);
  ASSERT_EQ(read.fault, "");
  EXPECT_TRUE(password_matches(read.settings.owner_password, "a"));
  EXPECT_TRUE(password_matches(read.settings.teacher_password, "b"));
  EXPECT_TRUE(password_matches(read.settings.other_password, "c"));
}

TEST_F(Settings_tool, TakesKeysAtTheTerminalAsTheShellGetsThem) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;       // the terminal's bytes for each of the two reads
    // An empty password is one that is written; no value means that the tool must refuse.
    std::optional<std::string> password;  // the key texts hashed; none when nothing is written
    std::string shows;                    // the mask at each read when written; else why not
  };
  // п, Backspace and Up are three keys and so three mask characters, but four bytes: AF, 08 and
  // the pair 00 48. Backspace is thus a key of the password and erases nothing. Home and F1 are
  // two keys with two bytes each. The texts hold NUL, so their length is given. In the Esc case
  // one answer is enough, as the tool ends at the first read.
  const Case cases[] = {
      {"a letter, Backspace and the Up arrow",
       {"п\x7f\x1b[A\r", "п\x7f\x1b[A\r"},
       std::string("\xaf\x08\x00H", 4),
       "***"},
      {"Home and F1 as the Linux console sends them",
       {"\x1b[1~\x1b[[A\r", "\x1b[1~\x1b[[A\r"},
       std::string("\0G\0;", 4),
       "**"},
      {"Enter at once", {"\r", "\r"}, "", ""},
      {"two reads that differ", {"ab\r", "ac\r"}, std::nullopt, "the two passwords differ; nothing written"},
      {"Esc", {"ab\x1b"}, std::nullopt, "given up; nothing written"},
      {"Ctrl-C at the second read", {"ab\r", "a\x03"}, std::nullopt, "given up; nothing written"},
  };
  for (const Case& c : cases) {
    const std::string path = folder + "/settings.toml";
    std::filesystem::remove(path);
    const Terminal_run run = run_tool_at_terminal({"--file", path, "password", "teacher"}, c.typed);
    // The refused cases: the reason is shown, the status is 1 and no file has been made.
    if (!c.password) {
      EXPECT_NE(run.shown.find(c.shows), std::string::npos) << c.name << ": " << run.shown;
      EXPECT_EQ(run.status, 1) << c.name;
      EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
      continue;
    }
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.shown;
    // One mask character a key at each read, and nothing of the keys themselves.
    EXPECT_NE(run.shown.find("gives up): " + c.shows + "\r\n"), std::string::npos) << c.name << ": " << run.shown;
    // The line's end right after the mask shows that there was no character more than one a key.
    EXPECT_NE(run.shown.find("again: " + c.shows + "\r\n"), std::string::npos) << c.name << ": " << run.shown;
    EXPECT_EQ(run.shown.find("п"), std::string::npos) << c.name;
    // The file has only one of the three passwords, so read_settings would refuse it;
    // read_settings_file gives the fields that are there.
    const Settings_file file = read_settings_file(path);
    ASSERT_EQ(file.fault, "") << c.name;
    // A missing field becomes an empty text, which fails the match below instead of reading an
    // empty optional.
    const std::string hash = value_of(file.values, Field::teacher_password).value_or("");
    EXPECT_TRUE(password_matches(hash, *c.password)) << c.name;
    // The Enter that ends the read is not part of the password.
    EXPECT_FALSE(password_matches(hash, *c.password + "\r")) << c.name;
  }
}

}  // namespace
}  // namespace kabinet::shell
