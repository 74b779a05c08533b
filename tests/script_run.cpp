/*
 * Runs a program under kabinet-monitor with a script and gives the test what came of it.
 * run_script makes a temporary folder, puts the input files and the script there, starts the
 * monitor in it as a child process and waits for its end. The Script_run it returns owns that
 * folder, and its methods read the snaps from disk when called, so they need the object alive: its
 * destructor removes the folder.
 */
#include "tests/script_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/adapter.h"
#include "tests/bytes.h"
#include "tests/pixel_rows.h"

namespace kabinet::testing {
namespace {

// A line feed at the end adds no empty row, and a last line without one still counts.
std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> rows;
  std::stringstream content(read_file(path));
  for (std::string row; std::getline(content, row);) rows.push_back(row);
  return rows;
}

// One byte a pixel: 640 x 350 = 224000.
constexpr size_t canvas_pixels = pixel_width * pixel_height;

}  // namespace

// Pixels of a wrong size give no rows and no failure here, because Script_run::pixels has already
// reported it. A region may touch the edge: x 600 with width 40 fits, x 601 does not.
std::vector<std::string> canvas_region(const std::vector<uint8_t>& pixels, int x, int y, int width, int height) {
  if (pixels.size() != canvas_pixels) return {};
  if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > pixel_width || y + height > pixel_height) {
    ADD_FAILURE() << "the region " << width << "x" << height << " at (" << x << ", " << y << ") leaves the canvas";
    return {};
  }
  return pixel_rows(pixels.data(), x, y, width, height);
}

// Fills a row up to the 80 columns of the text screen, counting characters, not bytes: "Да" is 4
// bytes but 2 characters, so 78 blanks follow. The text may have at most 80 characters, since the
// subtraction is unsigned.
std::string padded(const std::string& text) {
  std::size_t characters = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: of Д (D0 94), D0
  // counts and 94 does not.
  for (const char byte : text) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return text + std::string(80 - characters, ' ');
}

Script_run::Script_run(Script_run&& other) noexcept
    : status(other.status),
      folder(std::move(other.folder)),
      program_folder(std::move(other.program_folder)),
      errors(std::move(other.errors)) {
  // A moved-from string may keep its value; were it kept, the destructor of the old object would
  // remove the folder the new one owns.
  other.folder.clear();
}

// An empty folder name means nothing is owned, after a move or when no folder could be made.
// Setting the variable, even to an empty value, keeps the files.
Script_run::~Script_run() {
  if (!folder.empty() && !std::getenv("KABINET_KEEP_TEST_FILES")) std::filesystem::remove_all(folder);
}

// Looks in the program's folder, while the snaps lie in the run's own. No value means no such
// regular file, which an empty file is not.
std::optional<std::string> Script_run::file(const std::string& name) const {
  const std::string path = program_folder + "/" + name;
  if (!std::filesystem::is_regular_file(path)) return std::nullopt;
  return read_file(path);
}

std::vector<std::string> Script_run::text(const std::string& snap) const { return lines(folder + "/" + snap + ".txt"); }
std::vector<std::string> Script_run::words(const std::string& snap) const {
  return lines(folder + "/" + snap + ".words");
}

std::vector<std::string> Script_run::attributes(const std::string& snap) const {
  return lines(folder + "/" + snap + ".attr");
}

std::vector<uint8_t> Script_run::pixels(const std::string& snap) const {
  const std::string raw = read_file(folder + "/" + snap + ".raw");
  if (raw.size() != canvas_pixels) {
    ADD_FAILURE() << snap << ".raw holds " << raw.size() << " bytes, not the 640x350 pixels";
    return {};
  }
  return std::vector<uint8_t>(raw.begin(), raw.end());
}

std::vector<std::string> Script_run::region(const std::string& snap, int x, int y, int width, int height) const {
  return canvas_region(pixels(snap), x, y, width, height);
}

Script_run run_script(const std::string& program, const std::string& script, Display display) {
  Script_options options;
  options.display = display;
  return run_script(program, script, options);
}

Script_run run_script(const std::string& program, const std::string& script, const Script_options& options) {
  Script_run run;
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/kabinet-test-XXXXXX";
  // mkdtemp writes the real name over the six X in place, so the folder is taken from the pattern
  // afterwards.
  if (!mkdtemp(pattern.data())) return run;
  run.folder = pattern;
  run.program_folder = options.directory.empty() ? run.folder : run.folder + "/" + options.directory;
  std::filesystem::create_directories(run.program_folder);
  for (const auto& [name, bytes] : options.files)
    std::ofstream(run.program_folder + "/" + name, std::ios::binary) << bytes;
  // The stream is a temporary, closed at the end of the statement, so the script is on disk before
  // the child starts.
  std::ofstream(run.folder + "/script") << script;

  const std::string monitor = std::string(KABINET_BIN_DIR) + "/kabinet-monitor";
  std::string path = std::string(KABINET_BIN_DIR) + "/" + program;
  std::vector<std::string> arguments{monitor, "script", options.script_file.empty() ? "script" : options.script_file};
  if (options.display == Display::graphics) arguments.push_back("--graphics");
  if (!options.movie.empty()) arguments.insert(arguments.end(), {"--movie", options.movie});
  if (!options.command_timeout.empty())
    arguments.insert(arguments.end(), {"--command-timeout", options.command_timeout});
  // The child resolves a relative path from the run's folder, so the program's path is worked out
  // from there: /build/bin/p seen from /tmp/x is ../../build/bin/p.
  if (!options.directory.empty()) {
    arguments.insert(arguments.end(), {"--dir", options.directory});
    path = std::filesystem::relative(path, run.folder).string();
  }
  arguments.insert(arguments.end(), {"--", path});
  arguments.insert(arguments.end(), options.program_arguments.begin(), options.program_arguments.end());
  // A wrapper goes in front of the monitor and becomes argv[0], the command that execvp looks up.
  arguments.insert(arguments.begin(), options.run_under.begin(), options.run_under.end());
  // The pointers lead into the strings of arguments, which must not change from here until the
  // exec.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    // The change of folder comes first, so that the relative name "errors" lands in the run's
    // folder. _exit leaves the test process's exit handlers and buffered output alone.
    if (chdir(run.folder.c_str()) != 0 || !freopen("errors", "w", stderr)) _exit(126);
    // A descriptor left open to the harness, as a careless parent would: no program under it may hold it.
    if (open("/dev/null", O_RDONLY) < 0) _exit(126);
    // Splits at the first equals sign: "A=b=c" sets A to "b=c", and a bare name is set to an empty
    // value.
    for (const std::string& setting : options.environment) {
      const std::size_t equals = setting.find('=');
      setenv(setting.substr(0, equals).c_str(), equals == std::string::npos ? "" : setting.c_str() + equals + 1, 1);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Death by a signal is told as a shell does, 128 plus its number: SIGKILL, 9, gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.errors = read_file(run.folder + "/errors");
  return run;
}

}  // namespace kabinet::testing
