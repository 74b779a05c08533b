// The shell's settings: the two account names, the three password hashes and the credit texts,
// from a TOML file that only its owner can write.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kabinet::shell {

// Texts in code page 866; passwords only as argon2id hash strings.
struct Settings {
  std::string owner_name, teacher_name;
  std::string owner_password, teacher_password, other_password;  // hashes
  std::string notice, heading;
  std::array<std::string, 8> credits;
  std::string menu_line;
  std::string folder;  // where the files are kept, in UTF-8 as the host names it; empty: not set
};

// KABINET_SETTINGS, else $XDG_CONFIG_HOME/kabinet/settings.toml (~/.config when unset) when that
// file exists, else /etc/xdg/kabinet/settings.toml.
std::string settings_path();

// The settings of the file, or the reason they cannot be used: the file and the field named.
struct Settings_read {
  Settings settings;
  std::string fault;  // empty when the settings are good
};
Settings_read read_settings(const std::string& path);

// Whether the key texts typed (code page 866; a key without a character as byte 0 and its scan
// code) are the password of the hash.
bool password_matches(const std::string& hash, std::string_view typed);

}  // namespace kabinet::shell
