// kabinet-settings: makes and changes the shell's settings file one field at a time. Each change
// reads the whole file, changes the one field and puts the new file in place of the old at once,
// so that the shell never finds half a file.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "settings/password_entry.h"
#include "settings/settings_file.h"

namespace kabinet::shell {
namespace {

constexpr char usage[] =
    "usage: kabinet-settings [--file FILE] set NAME TEXT\n"
    "       kabinet-settings [--file FILE] password owner|teacher|other\n"
    "NAME is owner_name, teacher_name, notice, heading, credit_1 to credit_8 or menu_line; TEXT is UTF-8.\n"
    "Without --file: the file named by KABINET_SETTINGS, else $XDG_CONFIG_HOME/kabinet/settings.toml\n"
    "(~/.config/kabinet/settings.toml when it is not set).\n";

int usage_fault() { return platform::usage_fault(usage); }

int fault(const std::string& message) {
  std::fprintf(stderr, "kabinet-settings: %s\n", message.c_str());
  return 1;
}

std::string with_cause(const std::string& what) { return what + ": " + std::strerror(errno); }

// The user's own file; the system-wide one only when --file names it.
std::string writing_path() {
  if (const char* chosen = std::getenv("KABINET_SETTINGS"); chosen && chosen[0] != '\0') return chosen;
  return own_settings_path();
}

// Every missing folder on the way, for the owner alone, as the desktop's configuration folders are.
std::string make_folders(const std::filesystem::path& folder) {
  std::filesystem::path made;
  for (const std::filesystem::path& part : folder) {
    made /= part;
    if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return with_cause(made.string());
  }
  return {};
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A new file beside the old one, on disk before it takes the old one's name, and the name itself
// on disk before the tool says it is done.
std::string write_in_place(const std::string& path, const std::string& text, mode_t permissions) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (std::string fault = make_folders(folder); !fault.empty()) return fault;
  std::string temporary = (folder / ("." + std::filesystem::path(path).filename().string() + ".XXXXXX")).string();
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // made for the owner alone
  if (fd < 0) return with_cause(folder.string());
  if (!write_all(fd, text) || fchmod(fd, permissions) != 0 || fsync(fd) != 0) {
    std::string fault = with_cause(temporary);
    close(fd);
    unlink(temporary.c_str());
    return fault;
  }
  if (close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    std::string fault = with_cause(path);
    unlink(temporary.c_str());
    return fault;
  }
  const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = folder_fd >= 0 && fsync(folder_fd) == 0;
  std::string fault = synced ? "" : with_cause(path + " is in place, but its folder is not on disk yet");
  if (folder_fd >= 0) close(folder_fd);
  return fault;
}

// What the shell still refuses the file for: the passwords not there, and the account names while
// they are the same.
std::vector<std::string_view> still_to_set(const Field_values& values) {
  std::vector<std::string_view> names;
  const std::string owner = value_of(values, Field::owner_name).value_or("");
  const std::string teacher = value_of(values, Field::teacher_name).value_or("");
  if (owner == teacher) {
    if (owner.empty()) names.push_back(name_of(Field::owner_name));
    names.push_back(name_of(Field::teacher_name));
  }
  for (Field field : {Field::owner_password, Field::teacher_password, Field::other_password})
    if (!value_of(values, field)) names.push_back(name_of(field));
  return names;
}

std::optional<Field> password_field(std::string_view account) {
  for (Field field : {Field::owner_password, Field::teacher_password, Field::other_password})
    if (account_of(field) == account) return field;
  return std::nullopt;
}

int run(int argc, char** argv) {
  if (const std::optional<int> status = platform::answer_help_or_version(argc, argv, "kabinet-settings", usage))
    return *status;
  std::string path;
  bool path_given = false;
  constexpr platform::Command_option known[] = {{"file", true}};
  const auto end = platform::read_command_options(argc, argv, known, [&](std::size_t, const char* value) {
    path = value;
    path_given = true;
    return true;
  });
  if (!end) return usage_fault();
  const std::vector<std::string_view> arguments(argv + end->next, argv + argc);
  if (!path_given) {
    path = writing_path();
    if (path.empty()) return fault("neither XDG_CONFIG_HOME nor HOME names a folder; name the file with --file");
  }

  std::optional<Field> field;
  if (arguments.size() == 3 && arguments[0] == "set") {
    field = field_named(arguments[1]);
    if (!field || is_password(*field)) return usage_fault();
    if (std::string fault_text = text_fault(arguments[1], arguments[2]); !fault_text.empty()) return fault(fault_text);
  } else if (arguments.size() == 2 && arguments[0] == "password") {
    field = password_field(arguments[1]);
    if (!field) return usage_fault();
  } else {
    return usage_fault();
  }

  Settings_file file = read_settings_file(path);
  if (file.found && !file.fault.empty()) return fault(file.fault);

  if (is_password(*field)) {
    Password_entry entry = enter_password(arguments[1]);
    if (!entry.fault.empty()) return fault(entry.fault);
    std::string hash = password_hash(entry.typed);
    sodium_memzero(entry.typed.data(), entry.typed.size());
    if (hash.empty()) return fault("not enough memory to hash the password; nothing written");
    value_of(file.values, *field) = std::move(hash);
  } else {
    value_of(file.values, *field) = std::string(arguments[2]);
  }

  // Never writable by others; readable by them only when the file already was, as a system-wide
  // file must be for the users who run the shell.
  const mode_t permissions = 0600 | (file.permissions & 0044);
  const std::string text = settings_text(file.values);
  if (text.size() > settings_size_ceiling)
    return fault("the texts would make " + path + " larger than " + std::to_string(settings_size_ceiling) +
                 " bytes, which the shell refuses; nothing written");
  if (std::string fault_text = write_in_place(path, text, permissions); !fault_text.empty()) return fault(fault_text);

  if (!file.found) {
    if (const std::vector<std::string_view> names = still_to_set(file.values); !names.empty()) {
      std::string list;
      for (std::string_view name : names) list += (list.empty() ? "" : ", ") + std::string(name);
      std::printf("kabinet-settings: made %s; the shell takes it once these are set too: %s\n", path.c_str(),
                  list.c_str());
    }
  }
  return 0;
}

}  // namespace
}  // namespace kabinet::shell

int main(int argc, char** argv) { return kabinet::shell::run(argc, argv); }
