/*
 * Encodes the machine's picture twice, as held and enlarged, and writes the two PNG files as a
 * pair into a Kabinet folder. The environment and the text of user-dirs.dirs settle which pictures
 * folder that goes in, and a cleaned program name with the local time gives the stem. Failed
 * writes travel as errno from write_new_file to save_screenshot, which moves on to another name
 * for EEXIST and reports anything else, so errno has to survive the clean-up in between.
 */
#include "monitor/window/screenshot.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "monitor/shared/indexed_picture.h"
#include "platform/folders.h"
#include "platform/write_all.h"

namespace kabinet::monitor {
namespace {

// The quoted value of a line VARIABLE="VALUE"; false for any other line.
bool quoted_value(std::string_view line, std::string_view variable, std::string& value) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  // The two characters right after the name must be =", so a longer variable that merely begins
  // the same is refused, as are blanks around the sign.
  if (!line.starts_with(variable) || line.substr(variable.size(), 2) != "=\"") return false;
  line.remove_prefix(variable.size() + 2);
  value.clear();
  for (std::size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    // Only blanks or a carriage return may follow the closing quote; other text there refuses the
    // whole line.
    if (c == '"') return line.find_first_not_of(" \t\r", at + 1) == std::string_view::npos;
    if (c == '\\') {
      // A backslash makes the next character literal, so a\"b is read as a"b; one that ends the
      // line has nothing to escape.
      if (++at == line.size()) return false;
      value += line[at];
    } else if (c == '`') {
      return false;
    } else {
      value += c;
    }
  }
  return false;  // the quote is never closed
}

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes the whole of a file that must not exist yet; false with errno EEXIST when it does.
bool write_new_file(int folder, const std::string& name, const std::string& content) {
  // O_EXCL makes the test for a taken name and the creation one step, so no other process can slip
  // a file in between.
  const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  if (!platform::write_all(fd, content)) {
    // close and unlinkat may overwrite errno, and the caller needs the reason the write failed.
    const int error = errno;
    close(fd);
    unlinkat(folder, name.c_str(), 0);
    errno = error;
    return false;
  }
  return close(fd) == 0;
}

}  // namespace

std::string pictures_folder(std::string_view home, std::string_view user_dirs) {
  std::string folder = std::string(home) + "/Pictures";
  std::string value;
  std::istringstream lines{std::string(user_dirs)};
  for (std::string line; std::getline(lines, line);) {
    if (!quoted_value(line, "XDG_PICTURES_DIR", value)) continue;
    // With home /home/u, "$HOME/Bilder" loses its first five characters and becomes
    // /home/u/Bilder. A refused value leaves the folder as it was, and the last accepted line
    // wins.
    if (value.starts_with("$HOME/") && value.find('$', 1) == std::string::npos)
      folder = std::string(home) + value.substr(5);
    else if (value.starts_with("/") && value.find('$') == std::string::npos)
      folder = value;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string screenshot_stem(std::string_view program, std::time_t at) {
  std::string stem;
  for (const char c : program) {
    const bool kept =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    // Works byte by byte: a letter of two bytes in UTF-8 becomes two underscores.
    stem += kept ? c : '_';
  }
  if (stem.empty() || stem.find_first_not_of('.') == std::string::npos) stem = "kabinet";
  std::tm local{};
  localtime_r(&at, &local);
  char when[32];
  std::strftime(when, sizeof when, "-%Y-%m-%d-%H-%M-%S", &local);
  return stem + when;
}

Saved_screenshot save_screenshot(const Video& video, const std::string& folder, const std::string& stem) {
  const Indexed_picture picture = indexed_picture(video);
  const std::string exact = indexed_png(picture, {.four_by_three_pixels = true});
  const std::string enlarged = indexed_png(picture, {.width = enlarged_width, .height = enlarged_height});
  // Both are encoded before the disk is touched, so a failure here leaves no folder or file
  // behind.
  if (exact.empty() || enlarged.empty()) return {{}, "the picture could not be encoded"};
  const std::string path = folder + "/Kabinet";
  if (std::string problem = platform::make_folders(path, 0755); !problem.empty()) return {{}, problem};
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {{}, errno_text(path)};
  const auto in_folder = [&path](const std::string& name) { return std::string(path).append("/").append(name); };
  Saved_screenshot saved;
  // Tries STEM, then STEM-2 up to STEM-999; a saved file or an error ends the loop.
  for (int number = 1; number < 1000 && saved.file.empty() && saved.error.empty(); ++number) {
    const std::string name = number == 1 ? stem : stem + "-" + std::to_string(number);
    const std::string exact_name = name + ".png";
    const std::string enlarged_name =
        name + "-" + std::to_string(enlarged_width) + "x" + std::to_string(enlarged_height) + ".png";
    if (!write_new_file(fd, exact_name, exact)) {
      if (errno != EEXIST) saved.error = errno_text(in_folder(exact_name));
      continue;
    }
    if (!write_new_file(fd, enlarged_name, enlarged)) {
      // Kept across unlinkat, since both the EEXIST test and errno_text need the failed write's
      // errno.
      const int error = errno;
      unlinkat(fd, exact_name.c_str(), 0);  // ours, just written: the pair goes under the next name
      errno = error;
      if (error != EEXIST) saved.error = errno_text(in_folder(enlarged_name));
      continue;
    }
    // Set only once both files are written, so a path here means the pair is complete.
    saved.file = in_folder(exact_name);
  }
  close(fd);
  if (saved.file.empty() && saved.error.empty()) saved.error = "every name for " + stem + " is taken";
  return saved;
}

std::string pictures_folder_of_environment() {
  const char* home = std::getenv("HOME");
  std::string home_folder = home && *home == '/' ? home : "";
  if (home_folder.empty()) {
    const passwd* entry = getpwuid(getuid());
    home_folder = entry && entry->pw_dir ? entry->pw_dir : "/";
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string config_folder = config && *config == '/' ? config : home_folder + "/.config";
  // A file that cannot be opened leaves the text empty, and pictures_folder then falls back to
  // Pictures under the home folder.
  std::ifstream file(config_folder + "/user-dirs.dirs");
  std::stringstream text;
  text << file.rdbuf();
  return pictures_folder(home_folder, text.str());
}

}  // namespace kabinet::monitor
