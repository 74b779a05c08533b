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
#include "platform/folders.h"
#include "platform/write_all.h"
#include "settings/password_entry.h"
#include "settings/settings_file.h"

namespace kabinet::shell {
namespace {

constexpr char usage[] =
    "usage: kabinet-settings [--file FILE] [--force] init\n"
    "       kabinet-settings [--file FILE] set NAME TEXT\n"
    "       kabinet-settings [--file FILE] password owner|teacher|other\n"
    "init makes a whole file with the suite's standard names and texts and asks for the three\n"
    "passwords (owner, teacher, everybody else); it replaces a file that is there only with --force.\n"
    "NAME is owner_name, teacher_name, notice, heading, credit_1 to credit_8, menu_line, or folder\n"
    "(where REPORT.LOC and SCORIES.DAT are kept: an absolute path); TEXT is UTF-8.\n"
    "Without --file: the file named by KABINET_SETTINGS, else $XDG_CONFIG_HOME/kabinet/settings.toml\n"
    "(~/.config/kabinet/settings.toml when it is not set). Status 1 at a fault, 64 at a wrong use.\n";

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

std::string already_there(const std::string& path) {
  return path + " is there already; kabinet-settings --file " + path + " --force init replaces it";
}

// A new file beside the old one, on disk before it takes the old one's name, and the name itself
// on disk before the tool says it is done. Unless it may replace one, it takes the name only while
// no file has it (a link, which fails where a rename would replace).
std::string write_in_place(const std::string& path, const std::string& text, mode_t permissions, bool may_replace) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (std::string fault = platform::make_folders(folder.string(), 0700); !fault.empty()) return fault;
  std::string temporary = (folder / ("." + std::filesystem::path(path).filename().string() + ".XXXXXX")).string();
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // made for the owner alone
  if (fd < 0) return with_cause(folder.string());
  if (!platform::write_all(fd, text) || fchmod(fd, permissions) != 0 || fsync(fd) != 0) {
    std::string fault = with_cause(temporary);
    close(fd);
    unlink(temporary.c_str());
    return fault;
  }
  const bool placed = close(fd) == 0 && (may_replace ? rename(temporary.c_str(), path.c_str()) == 0
                                                     : link(temporary.c_str(), path.c_str()) == 0);
  if (!placed) {
    std::string fault = errno == EEXIST ? already_there(path) : with_cause(path);
    unlink(temporary.c_str());
    return fault;
  }
  if (!may_replace) unlink(temporary.c_str());
  const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = folder_fd >= 0 && fsync(folder_fd) == 0;
  std::string fault = synced ? "" : with_cause(path + " is in place, but its folder is not on disk yet");
  if (folder_fd >= 0) close(folder_fd);
  return fault;
}

// The password typed for the account, hashed into its field; empty, or why there is none.
std::string take_password(Field password, Field_values& values) {
  Password_entry entry = enter_password(account_of(password));
  if (!entry.fault.empty()) return entry.fault;
  std::string hash = password_hash(entry.typed);
  sodium_memzero(entry.typed.data(), entry.typed.size());
  if (hash.empty()) return "not enough memory to hash the password; nothing written";
  value_of(values, password) = std::move(hash);
  return {};
}

// Never writable by others; readable by them only when the file already was, as a system-wide
// file must be for the users who run the shell.
std::string write_settings(const std::string& path, const Field_values& values, const Settings_file& old,
                           bool may_replace) {
  const mode_t permissions = 0600 | (old.permissions & 0044);
  const std::string text = settings_text(values);
  if (text.size() > settings_size_ceiling)
    return "the texts would make " + path + " larger than " + std::to_string(settings_size_ceiling) +
           " bytes, which the shell refuses; nothing written";
  return write_in_place(path, text, permissions, may_replace);
}

constexpr Field passwords[] = {Field::owner_password, Field::teacher_password, Field::other_password};

// A whole file the shell takes at once: the standard names and texts, and the three passwords.
int init(const std::string& path, bool force) {
  const Settings_file old = read_settings_file(path);
  if (old.found && !force) return fault(already_there(path));
  Field_values values = standard_values();
  for (Field password : passwords)
    if (std::string fault_text = take_password(password, values); !fault_text.empty()) return fault(fault_text);
  if (std::string fault_text = write_settings(path, values, old, force); !fault_text.empty()) return fault(fault_text);
  std::printf("kabinet-settings: made %s with the standard names and texts; change them with kabinet-settings set\n",
              path.c_str());
  return 0;
}

// One field changed. A file made this way starts from the standard names and texts, so that no
// text of it is empty unless set so.
int change(const std::string& path, const std::vector<std::string_view>& arguments) {
  std::optional<Field> field;
  if (arguments.size() == 3 && arguments[0] == "set") {
    field = field_named(arguments[1]);
    if (!field || is_password(*field)) return usage_fault();
    const std::string fault_text =
        *field == Field::folder ? folder_fault(arguments[2]) : text_fault(arguments[1], arguments[2]);
    if (!fault_text.empty()) return fault(fault_text);
  } else if (arguments.size() == 2 && arguments[0] == "password") {
    for (Field password : passwords)
      if (account_of(password) == arguments[1]) field = password;
    if (!field) return usage_fault();
  } else {
    return usage_fault();
  }

  Settings_file file = read_settings_file(path);
  if (file.found && !file.fault.empty()) return fault(file.fault);
  if (!file.found) file.values = standard_values();
  if (is_password(*field)) {
    if (std::string fault_text = take_password(*field, file.values); !fault_text.empty()) return fault(fault_text);
  } else {
    value_of(file.values, *field) = std::string(arguments[2]);
  }
  if (std::string fault_text = write_settings(path, file.values, file, true); !fault_text.empty())
    return fault(fault_text);

  if (!file.found) {
    std::string list;
    for (Field password : passwords)
      if (!value_of(file.values, password)) list += (list.empty() ? "" : ", ") + std::string(name_of(password));
    std::printf(
        "kabinet-settings: made %s with the standard names and texts; the shell takes it once these are set "
        "too: %s\n",
        path.c_str(), list.c_str());
  }
  return 0;
}

int run(int argc, char** argv) {
  if (const std::optional<int> status = platform::answer_help_or_version(argc, argv, "kabinet-settings", usage))
    return *status;
  std::string path;
  bool path_given = false, force = false;
  enum { file, force_option };
  constexpr platform::Command_option known[] = {{"file", true}, {"force", false}};
  const auto end = platform::read_command_options(argc, argv, known, [&](std::size_t option, const char* value) {
    if (option == force_option) {
      force = true;
    } else {
      path = value;
      path_given = true;
    }
    return true;
  });
  if (!end) return usage_fault();
  const std::vector<std::string_view> arguments(argv + end->next, argv + argc);
  if (!path_given) {
    path = writing_path();
    if (path.empty()) return fault("neither XDG_CONFIG_HOME nor HOME names a folder; name the file with --file");
  }
  if (arguments.size() == 1 && arguments[0] == "init") return init(path, force);
  if (force) return usage_fault();  // only init replaces a whole file
  return change(path, arguments);
}

}  // namespace
}  // namespace kabinet::shell

int main(int argc, char** argv) { return kabinet::shell::run(argc, argv); }
