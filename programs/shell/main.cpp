// shell: one user's turn at the computer: the name and its login record, the notice, credits and
// welcome screens, one password attempt, then the menu that starts the three games, and the
// farewell.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "programs/shell/shell.h"
#include "settings/settings.h"

using namespace kabinet;
using namespace kabinet::shell;

namespace kabinet::shell {

Shell state;

namespace {

Settings found;

constexpr char usage[] =
    "usage: kabinet [--desktop] [--again]\n"
    "  one user's turn at the computer: the name, the password, the menu of the games\n"
    "  --desktop: as the desktop's menu entry starts it: REPORT.LOC and SCORIES.DAT kept in\n"
    "    $XDG_STATE_HOME/kabinet (~/.local/state/kabinet) unless the settings name a folder\n"
    "  --again: a new turn at the name prompt after each turn ends\n"
    "  status 78 when the settings file or the folder for the files cannot be used (the reason on\n"
    "  standard error)\n";

struct {
  bool desktop = false;
  bool again = false;
} command_line;

const Program_option options[] = {
    {"desktop", false, [](const char*) { return command_line.desktop = true; }},
    {"again", false, [](const char*) { return command_line.again = true; }},
};

[[noreturn]] void settings_fault(const std::string& fault) {
  std::fprintf(stderr, "shell: %s\n", fault.c_str());
  std::exit(78);
}

// The settings file is read, and the folder for the files entered, before the machine shows
// anything, so that a fault there is told on standard error alone.
void read_settings_file() {
  Settings_read read = shell::read_settings(settings_path());
  if (!read.fault.empty()) settings_fault(read.fault);
  found = std::move(read.settings);
  if (std::string fault = keep_files_in(found.folder, command_line.desktop); !fault.empty()) settings_fault(fault);
}

void take_settings() {
  auto& own = state.settings;
  own.owner_name = Text(found.owner_name);
  own.teacher_name = Text(found.teacher_name);
  own.password_hashes = {"", found.owner_password, found.teacher_password, found.other_password};
  own.notice = Text(found.notice);
  own.heading = Text(found.heading);
  for (size_t i = 0; i < own.credits.size(); ++i) own.credits[i] = Text(found.credits[i]);
  own.menu_line = Text(found.menu_line);
}

}  // namespace
}  // namespace kabinet::shell

void before_start(int argc, char** argv) {
  read_command_line(argc, argv, "kabinet", usage, options);
  read_settings_file();
}

void program() {
  take_settings();
  prepare_display();
  state.selection = 1;
  state.menu_shown = false;
  color(10);
  ask_user_name();
  record_login();
  classify_account();
  color(10);
  cls();
  show_notices();
  show_welcome();
  if (ask_password() == Password_entry::quit) end_program();
  if (!verify_password()) {
    record_failure();
    show_farewell();
    end_program();
  }
  show_accepted();
  run_menu();
  show_farewell();
  delay(10);
}
