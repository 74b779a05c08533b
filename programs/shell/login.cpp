// The login: the user name, its record in the report log, the account class, and the one
// password attempt with its masked echo.
#include <string.h>

#include "programs/shell/shell.h"
#include "runtime/files.h"
#include "settings/settings.h"

namespace kabinet::shell {
namespace {

const Text& report_log() { return "REPORT.LOC"_t; }

Text wait_for_key() {
  for (;;) {
    Text key = inkey();
    if (!key.empty()) return key;
  }
}

// The typed keys never leave one buffer: when it must grow, the old one is wiped before it is
// given back, so no copy of a password stays behind in freed memory.
void append_secret(std::string& secret, std::string_view key) {
  if (secret.size() + key.size() > secret.capacity()) {
    std::string larger;
    larger.reserve(2 * (secret.capacity() + key.size()));
    larger.append(secret);
    explicit_bzero(secret.data(), secret.size());
    secret.swap(larger);
  }
  secret.append(key);
}

}  // namespace

void ask_user_name() {
  Fields line{input_line("Введите имя пользователя:"_t)};
  state.user_name = next_text_field(line);
}

void record_login() {
  open_file("A"_t, 1, report_log());
  // The two zones put the date at the second multiple of 14 columns after the name.
  if (state.user_name != state.settings.owner_name)
    print_file(1, {state.user_name, zone, zone, date_text(), " "_t, time_text()});
  close_files();
}

void classify_account() {
  if (state.user_name == state.settings.owner_name)
    state.account_class = owner;
  else if (state.user_name == state.settings.teacher_name)
    state.account_class = teacher;
  else
    state.account_class = other;
}

Password_entry ask_password() {
  draw_title(190, 15, 10, 1, "Введите пороль: "_t, true);
  state.typed_password.reserve(64);
  for (;;) {
    const Text key = wait_for_key();
    state.mask_text = state.mask_text + chr(10);
    if (key == chr(13)) return Password_entry::finished;
    if (key == chr(27)) {
      explicit_bzero(state.typed_password.data(), state.typed_password.size());
      return Password_entry::quit;
    }
    draw_title(308, 15, 8, 1, state.mask_text, false);
    append_secret(state.typed_password, key.bytes());
  }
}

bool verify_password() {
  std::string& typed = state.typed_password;
  const bool accepted = password_matches(state.settings.password_hashes[state.account_class], typed);
  explicit_bzero(typed.data(), typed.size());
  typed.clear();
  return accepted;
}

void record_failure() {
  open_file("A"_t, 1, report_log());
  print_file(1, {"Пароль был введен неправильно. Имя пользователя: "_t, state.user_name});
  close_files();
}

}  // namespace kabinet::shell
