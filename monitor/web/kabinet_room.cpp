// kabinet-room: the classroom's server, the shell found beside it for every browser tab that opens
// the room's address.
#include <cstdlib>
#include <string>

#include "monitor/web/options.h"
#include "monitor/web/room.h"
#include "monitor/web/server.h"
#include "monitor/web/token.h"
#include "platform/command_line.h"
#include "platform/process.h"

namespace {

constexpr char usage[] =
    "usage: kabinet-room [--listen ADDRESS:PORT] [--seats N] [--dir DIR] [--public-origin URL]\n"
    "                    [--idle-minutes M]\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace kabinet;
  if (const auto status = platform::answer_help_or_version(argc, argv, "kabinet-room", usage)) return *status;
  monitor::Options options;
  const auto end = monitor::read_server_options(argc, argv, options);
  if (!end || end->next != argc) return platform::usage_fault(usage);
  std::string shell = platform::own_folder() + "shell";
  char* const program[] = {shell.data(), nullptr};
  options.program = program;
  monitor::Server_front front;
  front.token = monitor::random_token();
  return monitor::serve(options, front);
}
