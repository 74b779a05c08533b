// The shell's program-wide state and its steps, one file a part of the turn: the login and the
// report log (login.cpp), the menu and launching (menu.cpp), the title and farewell screens
// (screens.cpp), the turn itself (main.cpp).
#pragma once

#include <array>
#include <string>

#include "runtime/kabinet.h"

namespace kabinet::shell {

enum Account_class { owner = 1, teacher = 2, other = 3 };

struct Shell {
  // The settings, read before anything is shown.
  struct {
    Text owner_name, teacher_name;
    std::array<std::string, 4> password_hashes;  // by account class; entry 0 unused
    Text notice, heading;
    std::array<Text, 8> credits;
    Text menu_line;
  } settings;

  Text user_name;
  Account_class account_class = other;
  // Every key typed at the password prompt, in order; held only until the comparison, then wiped.
  std::string typed_password;
  Text mask_text;

  int selection = 1;  // the highlighted menu item, kept across launches
  bool menu_shown = false;
  Text event;  // the last key, or the click token
  struct {
    int buttons = 0, x = 0, y = 0;
  } pointer;
};

extern Shell state;

// login.cpp
void ask_user_name();
void record_login();
void classify_account();
enum class Password_entry { finished, quit };
Password_entry ask_password();
bool verify_password();
void record_failure();

// menu.cpp
void run_menu();

// screens.cpp
void prepare_display();
void show_notices();
void show_welcome();
void show_accepted();
void show_farewell();

}  // namespace kabinet::shell
