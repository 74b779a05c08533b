// The web monitor's command line: where it listens, how many seats, the program and its folder.
#pragma once

#include <chrono>
#include <string>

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

// The options, or the usage and status 64 at wrong use.
Options read_options(int argc, char** argv);

}  // namespace kabinet::monitor
