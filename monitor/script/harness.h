// The harness's run of a program under commands, shared by the script read whole and the recorder,
// whose commands come from a person at the window or the terminal as the program settles.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "monitor/script/script_language.h"
#include "monitor/shared/back_ends.h"
#include "platform/adapter.h"

namespace kabinet::monitor {

// A command that cannot be carried out: the harness reports it with the script's line and ends.
struct Script_failure {
  std::string message;
  int line = -1;  // the script's line it names; -1: the line being run
};

class Command_source {
 public:
  virtual ~Command_source() = default;
  // The clock commands the program starts with, taken before it starts.
  virtual std::vector<Command> opening() = 0;
  // The next command, once the program has settled after the last one (`ended`: it has ended);
  // nothing at the end.
  virtual std::optional<Command> next(Adapter& machine, bool ended) = 0;
  // The run is over, before its messages.
  virtual void done() {}
};

// Returns the program's exit status, or 70 when a command fails (its message on standard error).
int run_harness(const Script_setup& setup, Command_source& source);

}  // namespace kabinet::monitor
