// The web monitor's command line: where it listens, how many seats, the program and its folder.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/command_line.h"

namespace kabinet::monitor {

struct Options {
  std::string address = "127.0.0.1";
  unsigned short port = 8866;
  int seats = 30;
  std::string folder = ".";
  bool folder_given = false;  // --dir, which wins over the folder the shell's settings name
  std::string public_origin;  // the address the room is reached at behind a proxy
  std::chrono::milliseconds idle{std::chrono::minutes(60)};  // without a key or a click, a seat is switched off
  char* const* program = nullptr;
};

// The server's options at the front of argv into options (the program left as it was); nothing at
// wrong use.
std::optional<platform::Options_end> read_server_options(int argc, char** argv, Options& options);

// The options and the program after "--", or the usage and status 64 at wrong use.
Options read_options(int argc, char** argv);

}  // namespace kabinet::monitor
