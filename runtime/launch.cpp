// run_program: the command interpreter runs the command on this machine while this program
// watches: what the interpreter writes is shown on the console as it comes, the machine's
// power-off ends the child and then this program, and the child's end brings this program back.
#include "runtime/launch.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/cp866.h"
#include "platform/process.h"
#include "runtime/console_output.h"
#include "runtime/fault_screen.h"
#include "runtime/host_text.h"
#include "runtime/state.h"

namespace kabinet {
namespace {

constexpr std::size_t command_limit = 124;

std::string interpreter() {
  const char* named = std::getenv("COMSPEC");
  return named && *named ? named : "/bin/sh";
}

// The command as the host's interpreter reads it: its first 124 bytes, in UTF-8.
std::string host_command(const Text& command) {
  std::string utf8;
  for (const char byte : command.bytes().substr(0, command_limit)) {
    const auto code = static_cast<unsigned char>(byte);
    if (code == 0) break;  // where a command line ends on the host
    append_utf8(utf8, code < 0x80 ? code : cp866_to_unicode[code]);
  }
  return utf8;
}

Error start_error(int error) { return error == ENOMEM || error == EAGAIN ? out_of_memory : file_not_found; }

void show(const std::string& bytes) {
  if (bytes.empty()) return;
  detail::output(bytes);
  detail::place_hardware_cursor(true);
}

// Sleeps until the launched program has ended, giving what it writes to shown piece by piece; the
// machine's power-off ends it and then this program. What this program knew of the keyboard's poll
// and of the table of words is gone once the other has used them: both are taken anew.
template <typename Shown>
void wait_until_ended(platform::Launched& child, Shown&& shown) {
  Adapter& adapter = detail::machine();
  for (std::string output;; output.clear()) {
    const platform::Launch_news news = platform::wait_for_launched(adapter, child, output);
    shown(output);
    if (news == platform::Launch_news::ended) {
      detail::runtime.key_poll = detail::Key_poll{};
      detail::runtime.words = detail::Words_writer{};
      return;
    }
    if (news == platform::Launch_news::switched_off) {
      platform::end_launched(adapter, child);
      detail::finish_program(0);
    }
  }
}

}  // namespace

void run_program(const Text& command, Where where) {
  if (command.empty()) return;
  Adapter& adapter = detail::machine();
  detail::place_hardware_cursor(true);
  const std::string shell = interpreter();
  const std::string name = shell.substr(shell.rfind('/') + 1);  // the name its messages begin with
  platform::Launched child;
  if (const int error = platform::launch(adapter, shell, {name, "-c", host_command(command)}, child))
    runtime_error(start_error(error), where);
  detail::Host_text text;
  wait_until_ended(child, [&text](const std::string& output) { show(detail::console_bytes(text, output)); });
  show(detail::console_bytes_at_end(text));
  detail::place_hardware_cursor(false);
}

Run_end run_again(const std::vector<std::string>& arguments, Where where) {
  Adapter& adapter = detail::machine();
  const std::string self = platform::own_path();
  std::vector<std::string> argument_vector{self};
  argument_vector.insert(argument_vector.end(), arguments.begin(), arguments.end());
  const uint32_t reports_before = adapter.report.sequence.load();
  platform::Launched run;
  if (const int error = platform::launch(adapter, self, argument_vector, run, platform::Launch_output::shared))
    runtime_error(start_error(error), where);
  wait_until_ended(run, [](const std::string&) {});  // it writes where this program does
  detail::show_new_report();
  const int status = run.wait_status;
  return {WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status),
          adapter.report.sequence.load() != reports_before};
}

}  // namespace kabinet
