// The fault screen: a fault that stops a program started where nobody reads its standard error (a
// desktop launcher's) stays on the machine's screen until the person there has seen it.
#include "runtime/fault_screen.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/wake.h"
#include "runtime/console_output.h"
#include "runtime/host_text.h"
#include "runtime/program.h"
#include "runtime/state.h"

namespace kabinet {
namespace detail {
namespace {

void print_line(std::string_view bytes, int foreground) {
  runtime.console.foreground = foreground;
  output(bytes);
  output_new_line();
}

// Returns on power-off, on Ctrl-Break or on a key, tested in that order. The exchange takes the
// pending break, so it is not found again by whoever looks next; when the power is off, neither
// the break nor a key is taken.
void wait_for_any_key() {
  Adapter& adapter = machine();
  platform::clear_keys(adapter);
  for (Key key{};;) {
    // The epoch is read before the three checks, so that the wait is given a value no newer than
    // any input the checks missed.
    const uint32_t epoch = adapter.sync.input_epoch.load();
    if (platform::switched_off(adapter) || adapter.keyboard.break_pending.exchange(0) != 0 ||
        platform::pop_key(adapter, key))
      return;
    platform::wait_for_input(adapter, waiting_for_key, epoch, -1);
  }
}

std::string console_text(std::string_view host_text) {
  Host_text text;
  return console_bytes(text, host_text) + console_bytes_at_end(text);
}

// 0 stands for no report told yet.
uint32_t report_shown = 0;  // the sequence of the last report this screen told

}  // namespace

void show_fault(std::string_view heading, std::string_view fault) {
  Video& video = machine().video;
  video.mode = text_mode;
  // A fresh console state drops whatever colours and settings the stopped program left, before the
  // screen is cleared with them.
  runtime.console = Console_state{};
  cls();
  print_line(heading, 14);
  output_new_line();
  print_line(fault, 7);
  output_new_line();
  print_line("Нажмите любую клавишу.\nPress any key."_t.bytes(), 15);
  // print_line leaves its colour set, so the last line's 15 is put back to 7 here.
  runtime.console.foreground = 7;
  platform::video_changed(machine());
  wait_for_any_key();
}

void show_new_report() {
  const Report& report = machine().report;
  const uint32_t sequence = report.sequence.load();
  if (sequence == 0 || sequence == report_shown || !platform::standard_error_unseen() ||
      platform::switched_off(machine()))
    return;
  // Noted before the screen is shown, so a later call with the same sequence returns at once.
  report_shown = sequence;
  // The length is bounded by the array, since a name that fills it may have no zero byte at its
  // end.
  const std::string program(report.program, strnlen(report.program, sizeof report.program));
  show_fault("Программа остановлена ошибкой:\nA run-time error ended the program:"_t.bytes(),
             console_text(program) + ": " + std::string(report.text, strnlen(report.text, sizeof report.text)));
}

}  // namespace detail

void end_before_start(int exit_status, const Text& heading, std::string_view fault) {
  if (!platform::standard_error_unseen() || !platform::monitor_would_show()) std::exit(exit_status);
  // The runtime is started first because show_fault draws on its machine and console. When
  // standard error is seen, or no monitor would show the screen, the program has already exited
  // with the same status.
  detail::start_runtime(platform::attach_or_host());
  detail::show_fault(heading.bytes(), detail::console_text(fault));
  detail::finish_program(exit_status);
}

}  // namespace kabinet
