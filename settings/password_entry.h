// A password for kabinet-settings to hash, made of what the shell's password prompt would get:
// typed at a terminal key by key, or given by a script as one line.
#pragma once

#include <string>
#include <string_view>

namespace kabinet::shell {

struct Password_entry {
  std::string typed;  // the key texts in code page 866; the caller wipes them
  std::string fault;  // why there is no password: given up, two that differ, no terminal
};

// From a terminal: twice, unseen, a mask character shown per key. Otherwise one line of standard
// input in UTF-8, without its line end.
Password_entry enter_password(std::string_view account);

}  // namespace kabinet::shell
