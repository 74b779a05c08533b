/*
 * Picks a user's folder from environment variables without touching the disk, and separately
 * creates a folder path part by part from its front.
 */
#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kabinet::platform {

std::string user_folder(const char* variable, std::string_view under_home) {
  const char* named = std::getenv(variable);
  if (named && named[0] == '/') return named;
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home) + "/" + std::string(under_home);
  return {};
}

std::string make_folders(const std::string& folder, mode_t mode) {
  std::filesystem::path made;
  for (const std::filesystem::path& part : std::filesystem::path(folder)) {
    made /= part;
    // For /a/b this tries /, /a and /a/b; one that exists already passes, and another error ends
    // the walk.
    if (mkdir(made.c_str(), mode) != 0 && errno != EEXIST) return made.string() + ": " + std::strerror(errno);
  }
  return {};
}

}  // namespace kabinet::platform
