// shell: one user's turn at the computer: the name and its login record, the notice, credits and
// welcome screens, one password attempt, then the menu that starts the three games, and the
// farewell.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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
  end_before_start(78, "Ошибка в настройках оболочки:\nA fault in the shell's settings:"_t, fault);
}

// The settings file is read, and the folder for the files entered, before the machine shows
// anything, so that a fault there is told on standard error, and on the screen only where nobody
// would read that.
void read_settings_file() {
  Settings_read read = shell::read_settings(settings_path());
  if (!read.fault.empty()) settings_fault(read.fault);
  found = std::move(read.settings);
  if (command_line.again) return;  // each turn enters the folder for itself, from where this run was started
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

// A classroom's turns (--again): each a run of the shell of its own on this machine, so that
// every turn starts from the settings and a state of its own; the next begins as one ends, until
// the machine is switched off. A turn that ends neither in order nor after a run-time error report
// (its settings cannot be used, it crashed) ends them with its status instead of coming back at
// once.
[[noreturn]] void take_turns() {
  std::vector<std::string> arguments;
  if (command_line.desktop) arguments.emplace_back("--desktop");
  for (;;) {
    const Run_end end = run_again(arguments);
    if (end.status != 0 && !end.error_report) end_program(end.status);
  }
}

}  // namespace
}  // namespace kabinet::shell

void before_start(int argc, char** argv) {
  read_command_line(argc, argv, "kabinet", usage, options);
  read_settings_file();
}

void program() {
  if (command_line.again) take_turns();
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
