// Start-up, delay, end_program and the run-time error report.
#include "runtime/program.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/host.h"
#include "platform/wake.h"
#include "runtime/console.h"
#include "runtime/console_output.h"
#include "runtime/fault_screen.h"
#include "runtime/files.h"
#include "runtime/print_item.h"
#include "runtime/state.h"

namespace kabinet {
namespace detail {

// Holds the state the runtime services share and carries a program from start-up through its waits
// to its exit. start_runtime must come first, because the waits and the ends reach the adapter
// through the pointer it sets. delay and pause_for both sleep through sleep_as, which ends the
// program once the machine is off. end_program and runtime_error meet in finish_program, which
// restores the display from the start-up record and exits.
Runtime runtime;

void start_runtime(Adapter& adapter) {
  runtime = Runtime{};
  runtime.adapter = &adapter;
  // The display as found, taken into range: whatever another writer of the shared memory left
  // there, the console writes only its own 80x25 cells, and a mode is text or the 640x350 one.
  Video& video = adapter.video;
  if (video.mode != graphics_mode) video.mode = text_mode;
  // Clamped before the start-up record is taken, so the console and the orderly end both start
  // from a place in range. The display counts from 0 and the console from 1: a found row of 30
  // becomes 24 here and console row 25.
  video.cursor.row = std::clamp<int16_t>(video.cursor.row, 0, text_rows - 1);
  video.cursor.column = std::clamp<int16_t>(video.cursor.column, 0, text_columns - 1);
  runtime.startup = Startup_record{video.mode, video.cursor};
  runtime.console.row = video.cursor.row + 1;
  runtime.console.column = video.cursor.column + 1;
  place_hardware_cursor(false);
}

namespace {

// Sleeps until input or the timeout (-1: none); the machine's power-off ends the program.
void sleep_as(Wait_kind kind, uint32_t seen_epoch, int64_t timeout_nanoseconds) {
  Adapter& adapter = machine();
  // Looked at on both sides of the wait: a machine already off does not sleep, and one switched
  // off meanwhile does not return to the program.
  if (platform::switched_off(adapter)) finish_program(0);
  platform::wait_for_input(adapter, kind, seen_epoch, timeout_nanoseconds);
  if (platform::switched_off(adapter)) finish_program(0);
}

}  // namespace

void sleep_until_input(Wait_kind kind, uint32_t seen_epoch, Sleep sleep) {
  sleep_as(kind, seen_epoch, sleep == Sleep::until_tick ? platform::nanoseconds_to_next_tick(machine()) : -1);
}

void pause_for(uint64_t clock_units) {
  Adapter& adapter = machine();
  const uint64_t deadline = platform::clock_units(adapter) + clock_units;
  adapter.sync.clock_deadline.store(deadline);
  for (;;) {
    // Read before the clock, so that a change between the check and the sleep still differs from
    // the epoch handed over. Input can end a sleep early, hence the loop.
    const uint32_t epoch = adapter.sync.input_epoch.load();
    if (platform::clock_units(adapter) >= deadline) break;
    sleep_as(waiting_for_clock, epoch, platform::nanoseconds_until(adapter, deadline));
  }
  adapter.sync.clock_deadline.store(0);
}

void finish_program(int exit_status) {
  if (runtime.mouse_use.reset) machine().mouse.in_use.store(runtime.mouse_use.in_use_before);
  abandon_files();
  if (platform::shows_own_machine()) show_new_report();  // before its window closes
  Video& video = machine().video;
  Hardware_cursor& cursor = video.cursor;
  const Hardware_cursor& found = runtime.startup.cursor;
  cursor.start_line = found.start_line;
  cursor.end_line = found.end_line;
  if (video.mode != runtime.startup.mode) {  // back to the text mode found, on a cleared screen
    for (auto& row : video.cells)
      for (Cell& cell : row) cell = Cell{' ', 0x07};
    // Set before place_hardware_cursor below, which puts the display's cursor at the console's
    // place.
    runtime.console.row = runtime.console.column = 1;
    video.mode = runtime.startup.mode;
  }
  place_hardware_cursor(found.visible != 0);
  std::exit(platform::leave_machine(exit_status));
}

}  // namespace detail

void read_command_line(int argc, char** argv, std::string_view command, std::string_view usage,
                       std::span<const Program_option> options) {
  if (const std::optional<int> status = platform::answer_help_or_version(argc, argv, command, usage))
    std::exit(*status);
  std::vector<platform::Command_option> known;
  for (const Program_option& option : options) known.push_back({option.name, option.takes_value});
  // The index counts through known, filled in the order of options, so it picks the matching take.
  const auto end = platform::read_command_options(
      argc, argv, known, [&](std::size_t index, const char* value) { return options[index].take(value); });
  if (!end || end->next != argc) std::exit(platform::usage_fault(usage));
}

void delay(double seconds, Where where) {
  // The negated range also refuses a NaN, which fails both comparisons.
  if (!(seconds >= 0 && seconds <= 86400)) runtime_error(illegal_function_call, where);
  Adapter& adapter = detail::machine();
  // One second gives 18.2065, so 18 ticks; 0.02 seconds gives 0.36, so no wait at all.
  const auto ticks = static_cast<long>(std::nearbyint(seconds * 18.20648193359375));
  for (long tick = 0; tick < ticks; ++tick) {
    const uint32_t start = platform::read_clock(adapter).ticks();
    for (;;) {
      const uint32_t epoch = adapter.sync.input_epoch.load();
      // Any change ends the tick, so a count that starts again from 0 does too.
      if (platform::read_clock(adapter).ticks() != start) break;
      detail::sleep_until_input(waiting_for_clock, epoch, detail::Sleep::until_tick);
    }
  }
  detail::runtime.key_poll.last_was_empty = false;
}

void end_program(int exit_status, Where where) {
  // Closed first, because finish_program abandons what is still open and an unclosed output file
  // would be removed.
  close_files(where);
  detail::finish_program(exit_status);
}

void runtime_error(Error error, Where where) {
  detail::Console_state& console = detail::runtime.console;
  console.foreground = 7;
  console.background = 0;
  console.blink = false;
  detail::runtime.graphics.drawing_colour = 15;
  detail::output_new_line();
  const std::initializer_list<Item> report = {"Error"_t, static_cast<int>(error), " at pgm-ctr:"_t,
                                              static_cast<double>(where.line())};
  detail::print_items(report, newline);
  std::string text;
  for (const Item& item : report)
    if (const auto bytes = detail::item_bytes(item)) text += bytes->bytes();
  platform::record_report(detail::machine(), text);
  // The error's number becomes the exit status.
  detail::finish_program(error);
}

}  // namespace kabinet
