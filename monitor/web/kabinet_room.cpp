// kabinet-room: the classroom's server, the shell found beside it for every browser tab that opens
// the room's address, in the room's state folder. The token is kept there, so that the address a
// class has bookmarked or photographed survives a restart; a hangup has the room read the token
// again, which kabinet-room new-token sends once it has kept a new one: the seats already open keep
// going, and every hello and resume from then on must bring the new token.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "monitor/web/log.h"
#include "monitor/web/options.h"
#include "monitor/web/qr_text.h"
#include "monitor/web/room.h"
#include "monitor/web/room_state.h"
#include "monitor/web/server.h"
#include "monitor/web/token.h"
#include "platform/command_line.h"
#include "platform/process.h"

namespace {

using namespace kabinet;

constexpr char usage[] =
    "usage: kabinet-room [--listen ADDRESS:PORT] [--seats N] [--dir DIR] [--public-origin URL] [--idle-minutes M]\n"
    "       kabinet-room address [--dir DIR] [--qr]\n"
    "       kabinet-room new-token [--dir DIR]\n"
    "  serves the shell to every browser tab that opens the room's address, each tab a machine of its\n"
    "  own, in DIR (default: $STATE_DIRECTORY, else $XDG_STATE_HOME/kabinet-room); defaults\n"
    "  127.0.0.1:8866 (or $KABINET_ROOM_LISTEN), 30 seats, 60 minutes idle; --public-origin (or\n"
    "  $KABINET_ROOM_PUBLIC_ORIGIN) names the address the browsers use behind a reverse proxy.\n"
    "  address prints the address the room serves, --qr as a QR code too; new-token makes a new token\n"
    "  and gives it to the running room (the seats open keep theirs). As root, without --dir, the\n"
    "  commands take the service's folder, /var/lib/kabinet-room.\n";

constexpr int cannot = 70;

int fault(const std::string& text) {
  monitor::log(text);
  return cannot;
}

// A setting of the environment file, read as its option would be; empty counts as unset.
bool take_setting(const char* variable, const char* option, monitor::Options& options) {
  const char* value = std::getenv(variable);
  if (!value || value[0] == '\0') return true;
  const std::string words[] = {"kabinet-room", option, value};
  char* arguments[] = {const_cast<char*>(words[0].c_str()), const_cast<char*>(words[1].c_str()),
                       const_cast<char*>(words[2].c_str()), nullptr};
  const auto end = monitor::read_server_options(3, arguments, options);
  if (end && end->next == 3) return true;
  monitor::log(std::string(variable) + "=" + value + ": not a value for " + option);
  return false;
}

int serve(int argc, char** argv) {
  monitor::Options options;
  options.folder.clear();
  if (!take_setting("KABINET_ROOM_LISTEN", "--listen", options) ||
      !take_setting("KABINET_ROOM_PUBLIC_ORIGIN", "--public-origin", options))
    return 64;
  const auto end = monitor::read_server_options(argc, argv, options);
  if (!end || end->next != argc) return platform::usage_fault(usage);
  if (options.folder.empty()) options.folder = monitor::default_state_folder(false);
  const std::string folder = options.folder;
  if (std::string problem = monitor::make_state_folder(folder); !problem.empty()) return fault(problem);
  std::string problem;
  // A new-token that finds the lock before the room listens for its hangup must not end it.
  signal(SIGHUP, SIG_IGN);
  // Held, and never opened again here, until the room ends: a second descriptor's close would drop it.
  if (monitor::lock_room(folder, problem) < 0) return fault(problem);
  const monitor::Token_read kept = monitor::read_token(folder, true);
  if (!kept.token) return fault(kept.fault);
  std::string shell = platform::own_folder() + "shell";
  char* const program[] = {shell.data(), nullptr};
  options.program = program;
  monitor::Server_front front;
  front.token = *kept.token;
  front.opened = [&folder](const monitor::Room& room) {
    const std::string address = room.address_to_open();
    if (std::string problem = monitor::keep_address(folder, address); !problem.empty()) monitor::log(problem);
    monitor::log("serves " + folder + " at " + room.addresses().origin_to_open());
  };
  front.hangup = [&folder]() -> std::optional<monitor::Token> {
    const monitor::Token_read read = monitor::read_token(folder, false);
    monitor::log(read.token ? "a new token: the seats open keep going, a new hello needs the new one"
                            : read.fault + "; the room keeps its token");
    return read.token;
  };
  return monitor::serve(options, front);
}

// The folder a command names with --dir, or the default one; false at wrong use.
bool command_options(int argc, char** argv, std::string& folder, bool* qr) {
  enum { dir, qr_option };
  const platform::Command_option both[] = {{"dir", true}, {"qr", false}};
  const std::span<const platform::Command_option> known(both, qr ? 2 : 1);
  const auto end = platform::read_command_options(argc, argv, known, [&](std::size_t option, const char* value) {
    if (option == dir) folder = value;
    if (option == qr_option) *qr = true;
    return true;
  });
  if (!end || end->next != argc) return false;
  if (folder.empty()) folder = monitor::default_state_folder(true);
  return true;
}

int print_address(int argc, char** argv) {
  std::string folder;
  bool qr = false;
  if (!command_options(argc, argv, folder, &qr)) return platform::usage_fault(usage);
  std::string problem;
  const std::optional<std::string> address = monitor::kept_address(folder, problem);
  if (!address) return fault(problem);
  if (qr) {
    const std::optional<std::string> code = monitor::qr_text(*address, isatty(STDOUT_FILENO) == 1);
    if (!code) return fault("the address is too long for a QR code");
    std::fputs(code->c_str(), stdout);
  }
  std::printf("%s\n", address->c_str());
  return std::fflush(stdout) == 0 ? 0 : cannot;
}

// The address the running room writes, once it carries the token: the sign that it took it.
std::optional<std::string> address_carrying(const std::string& folder, const std::string& digits) {
  std::string problem;
  std::optional<std::string> address = monitor::kept_address(folder, problem);
  if (address && !address->ends_with("/#" + digits)) address.reset();
  return address;
}

int new_token(int argc, char** argv) {
  std::string folder;
  if (!command_options(argc, argv, folder, nullptr)) return platform::usage_fault(usage);
  if (std::string problem = monitor::make_state_folder(folder); !problem.empty()) return fault(problem);
  const monitor::Token token = monitor::random_token();
  if (std::string problem = monitor::keep_token(folder, token); !problem.empty()) return fault(problem);
  const std::optional<pid_t> room = monitor::room_process(folder);
  if (!room) {
    std::printf("a new token for %s: no room serves it now, the next one to start takes it\n", folder.c_str());
    return std::fflush(stdout) == 0 ? 0 : cannot;
  }
  // Told again now and then: a room still starting does not hear a hangup before it listens for one.
  const std::string digits = monitor::token_text(token);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int look = 0;; ++look) {
    if (look % 25 == 0 && kill(*room, SIGHUP) != 0)
      return fault("cannot tell the room (process " + std::to_string(*room) + ")");
    if (const std::optional<std::string> address = address_carrying(folder, digits)) {
      std::printf("%s\n", address->c_str());
      return std::fflush(stdout) == 0 ? 0 : cannot;
    }
    if (std::chrono::steady_clock::now() > deadline)
      return fault("the room (process " + std::to_string(*room) + ") did not take the new token");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = platform::answer_help_or_version(argc, argv, "kabinet-room", usage)) return *status;
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command != "address" && command != "new-token") return serve(argc, argv);
  if (const auto status = platform::answer_help_or_version(argc - 1, argv + 1, "kabinet-room", usage)) return *status;
  if (command == "address") return print_address(argc - 1, argv + 1);
  return new_token(argc - 1, argv + 1);
}
