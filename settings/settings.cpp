// The shell's settings: where the file is, what the shell takes from it, and the password check.
#include "settings/settings.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cstdlib>

#include "settings/settings_file.h"

namespace kabinet::shell {
namespace {

std::string cp866_of(const Field_values& values, Field field) {
  std::string text;
  append_cp866(text, *value_of(values, field));
  return text;
}

bool exists(const std::string& path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0;
}

}  // namespace

std::string settings_path() {
  if (const char* chosen = std::getenv("KABINET_SETTINGS"); chosen && chosen[0] != '\0') return chosen;
  if (std::string own = own_settings_path(); exists(own)) return own;
  return system_settings_path;
}

Settings_read read_settings(const std::string& path) {
  const Settings_file file = read_settings_file(path);
  if (!file.fault.empty()) return {{}, file.fault};
  if (std::string fault = missing_field_fault(path, file.values); !fault.empty()) return {{}, fault};
  const Field_values& values = file.values;
  Settings settings;
  settings.owner_name = cp866_of(values, Field::owner_name);
  settings.teacher_name = cp866_of(values, Field::teacher_name);
  // Compared as the shell compares a typed name: byte for byte in code page 866.
  if (settings.owner_name == settings.teacher_name)
    return {{}, path + ": owner_name and teacher_name are the same; the two accounts need different names"};
  settings.owner_password = *value_of(values, Field::owner_password);
  settings.teacher_password = *value_of(values, Field::teacher_password);
  settings.other_password = *value_of(values, Field::other_password);
  settings.notice = cp866_of(values, Field::notice);
  settings.heading = cp866_of(values, Field::heading);
  for (int i = 0; i < 8; ++i)
    settings.credits[i] = cp866_of(values, static_cast<Field>(static_cast<int>(Field::credit_1) + i));
  settings.menu_line = cp866_of(values, Field::menu_line);
  settings.folder = value_of(values, Field::folder).value_or("");
  return {settings, {}};
}

bool password_matches(const std::string& hash, std::string_view typed) {
  if (sodium_init() < 0) return false;
  // An empty view may have no bytes at all; the library wants a pointer still.
  return crypto_pwhash_str_verify(hash.c_str(), typed.empty() ? "" : typed.data(), typed.size()) == 0;
}

}  // namespace kabinet::shell
