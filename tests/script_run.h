// Runs a program under the harness with a script, in a folder of its own, and reads back what
// it wrote.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kabinet::testing {

struct Script_run {
  Script_run() = default;
  Script_run(Script_run&& other) noexcept;
  Script_run& operator=(Script_run&&) = delete;
  ~Script_run();  // removes the folder (kept when KABINET_KEEP_TEST_FILES is set)

  int status = -1;
  std::string folder;          // the test's folder: the script, the snapshots, the harness's errors
  std::string program_folder;  // the program's working folder: the test's folder or one under it
  std::string errors;          // the harness's standard error

  // The bytes of a file in the program's folder, or nothing when there is no such file.
  std::optional<std::string> file(const std::string& name) const;

  // The 25 rows of a text snapshot, UTF-8, and their attributes as two hex digits a cell.
  std::vector<std::string> text(const std::string& snap) const;
  std::vector<std::string> attributes(const std::string& snap) const;
  // The lines of a graphics snapshot's words: "x y width height colour text", in reading order.
  std::vector<std::string> words(const std::string& snap) const;
  // The colour numbers of a graphics snapshot, row by row (empty, and a test failure, unless the
  // file holds exactly the 640x350 pixels).
  std::vector<uint8_t> pixels(const std::string& snap) const;
  // A region of a graphics snapshot as text (see canvas_region).
  std::vector<std::string> region(const std::string& snap, int x, int y, int width, int height) const;
};

// The region of a 640x350 plane of colour numbers as pixel_rows gives it. Empty when the plane is
// not one of 640x350 pixels; empty and a test failure when the region does not lie on the canvas.
std::vector<std::string> canvas_region(const std::vector<uint8_t>& pixels, int x, int y, int width, int height);

// A row of a text snapshot: the UTF-8 text and blanks up to 80 characters.
std::string padded(const std::string& text);

// The display starts in text mode, or as another program of the suite that uses the 640x350 mode
// leaves it.
enum class Display { text, graphics };
Script_run run_script(const std::string& program, const std::string& script, Display display = Display::text);

struct Script_options {
  Display display = Display::text;
  std::map<std::string, std::string> files;  // name to bytes, written into the program's folder first
  std::vector<std::string> environment;      // NAME=VALUE, added for the program (and what it starts)
  // A folder under the test's folder, made for the program to run in (the harness's --dir); the
  // program is then named by a path relative to the test's folder, as a person there would type it.
  std::string directory;
  // The script file as the harness is given it, in place of the script written into the test's
  // folder (a device, a directory).
  std::string script_file;
  // A command line the harness is run by, its own command line after it, in the test's folder:
  // a shell that prepares the folder (a mount, another user) and then executes "$@".
  std::vector<std::string> run_under;
  std::vector<std::string> program_arguments;  // after the program's name
  // The real time each command may take (the harness's --command-timeout); empty: its default.
  std::string command_timeout;
  // A file in the test's folder for the run as an animation (the harness's --movie); empty: none.
  std::string movie;
};
Script_run run_script(const std::string& program, const std::string& script, const Script_options& options);

}  // namespace kabinet::testing
