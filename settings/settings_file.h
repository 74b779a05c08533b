// The settings file field by field, as the shell reads it and kabinet-settings rewrites it: the
// values in UTF-8 as the file holds them, each one there or not.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kabinet::shell {

// In the order of the file. The eight credits are one array of the file's [credit_texts].
enum class Field {
  owner_name,
  teacher_name,
  owner_password,
  teacher_password,
  other_password,
  notice,
  heading,
  credit_1,
  credit_2,
  credit_3,
  credit_4,
  credit_5,
  credit_6,
  credit_7,
  credit_8,
  menu_line,
  folder,  // the only one that may be left out
};
inline constexpr std::size_t field_count = 17;

// The names kabinet-settings knows them by.
inline constexpr std::array<std::string_view, field_count> field_names = {
    "owner_name", "teacher_name", "owner_password", "teacher_password", "other_password", "notice",
    "heading",    "credit_1",     "credit_2",       "credit_3",         "credit_4",       "credit_5",
    "credit_6",   "credit_7",     "credit_8",       "menu_line",        "folder"};

constexpr std::string_view name_of(Field field) { return field_names[static_cast<std::size_t>(field)]; }
std::optional<Field> field_named(std::string_view name);
bool is_password(Field field);
// The account of a password field as kabinet-settings names it: owner, teacher or other.
std::string_view account_of(Field password);

using Field_values = std::array<std::optional<std::string>, field_count>;

constexpr std::optional<std::string>& value_of(Field_values& values, Field field) {
  return values[static_cast<std::size_t>(field)];
}
constexpr const std::optional<std::string>& value_of(const Field_values& values, Field field) {
  return values[static_cast<std::size_t>(field)];
}

struct Settings_file {
  bool found = false;           // false: nothing at the path, and the fault says so
  unsigned permissions = 0600;  // of the file found
  Field_values values;
  std::string fault;  // the file and the field named; empty when what is there is good
};

// The settings take a few kilobytes; a file far larger is not one of them, and the parser is
// never given more.
inline constexpr std::size_t settings_size_ceiling = 64 * 1024;

// Refuses what is not a regular file (without waiting for a FIFO's writer), a file that anyone
// but its reader (or root) could replace or change, a file larger than 64 KiB or nested deeper
// than 8 (dotted names, arrays and tables), malformed TOML, unknown keys, values of the wrong
// type, texts with a NUL or a character that code page 866 lacks, and passwords that are not
// argon2id hash strings within the cost ceiling. A field that is not there is no fault here.
Settings_file read_settings_file(const std::string& path);

// The same for a file's content, the fault naming the file at path; the values are left empty
// when there is one.
std::string read_settings_text(const std::string& path, std::string_view content, Field_values& values);

// The first field that is not there, of those the shell needs, the file named; empty when all are.
std::string missing_field_fault(const std::string& path, const Field_values& values);

// The user's own file: $XDG_CONFIG_HOME/kabinet/settings.toml, else under ~/.config; empty when
// neither names a folder.
std::string own_settings_path();
inline constexpr char system_settings_path[] = "/etc/xdg/kabinet/settings.toml";

// Empty when every character of the UTF-8 text has a code page 866 form; else why not, the
// field named.
std::string text_fault(std::string_view field, std::string_view utf8);
// Empty when the text names a folder as an absolute path; else why not.
std::string folder_fault(std::string_view path);
// The same without saying which character: for a password, which is never shown.
bool has_cp866_form(std::string_view utf8);

// Appends the code page 866 form of a UTF-8 text that text_fault passed. The buffer grows
// without leaving a copy behind in memory given back, so that it can hold a password.
void append_cp866(std::string& out, std::string_view utf8);
void append_wiping(std::string& secret, std::string_view bytes);

// The argon2id hash string of the key texts typed, at the interactive limits; empty when the
// memory for it cannot be had.
std::string password_hash(std::string_view typed);
// Empty when the text is an argon2id hash string whose cost is within the shell's ceiling
// (m=262144, t=8, p=4); else why not, the password field named.
std::string hash_fault(Field password, const std::string& text);

// The suite's standard names and texts, the ones a new file starts with: the account names
// Хозяин and Учитель, the notice, the heading, four credits (the other four empty) and the menu
// line; no password and no folder.
Field_values standard_values();

// The whole file for these values: every name and text, an absent one as empty, and the passwords
// that are there.
std::string settings_text(const Field_values& values);

}  // namespace kabinet::shell
