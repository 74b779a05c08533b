// The window's screenshots: the machine's picture as it holds it, saved beside an enlarged copy in
// the person's pictures folder. No SDL here.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/adapter.h"

namespace kabinet::monitor {

// The pictures folder that user-dirs.dirs (its text given) names in XDG_PICTURES_DIR, as
// "$HOME/PATH" or "/PATH", else HOME/Pictures. A value in any other form (another variable, a
// relative path, a quote left open) is not taken.
std::string pictures_folder(std::string_view home, std::string_view user_dirs);

// "NAME-YYYY-MM-DD-HH-MM-SS" in local time; the program's name with every character but a letter,
// a digit, '-', '_' and '.' made '_', "kabinet" when it has none.
std::string screenshot_stem(std::string_view program, std::time_t at);

// The enlarged copy: the window's first shape, 4:3, each machine pixel sharp.
inline constexpr int enlarged_width = 1280, enlarged_height = 960;

struct Saved_screenshot {
  std::string file;   // the 640x350 picture's path, when saved
  std::string error;  // else what went wrong
};

// Saves the picture into FOLDER/Kabinet (made when missing) as STEM.png (8-bit indexed, its
// pHYs the 4:3 shape) and STEM-1280x960.png; a name already taken is never written over: the
// stem gets "-2", "-3" and so on.
Saved_screenshot save_screenshot(const Video& video, const std::string& folder, const std::string& stem);

// The folder from the environment: HOME and ${XDG_CONFIG_HOME:-HOME/.config}/user-dirs.dirs.
std::string pictures_folder_of_environment();

}  // namespace kabinet::monitor
