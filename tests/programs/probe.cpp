// probe: a program of the tests. It reads commands at a prompt, one a line:
//   delay,SECONDS   waits, then prints how many clock ticks passed
//   wait[,COUNT]    polls inkey until COUNT keys (one when not given) came, and prints the bytes of
//                   each key text as it comes: "key 97 -1" for a character, "key 0 72" for a scan code
//   mouse,F,B,H,V   calls the mouse driver's function F with the values B, H and V, and prints the
//                   four values it leaves: "mouse STATUS BUTTONS HORIZONTAL VERTICAL"
//   point,X,Y       prints the colour number of the pixel at (X, Y): "point C"
//   bars            a known picture on a cleared screen in the 640x350 mode: colour 0 shown as
//                   value 36 (bright red); rows 112-299 sixteen bars 40 pixels wide, colour c at
//                   x 40c to 40c+39; rows 300-349 single pixels, colour 15 where x + y is even,
//                   else 1; prints "bars" (the console's rows 1 to 8 stay clear of the picture)
//   blocks          a known picture on a cleared screen in text mode: rows 2 to 17 full blocks,
//                   row r in colour r - 2; prints "blocks" on row 19
//   title,COUNT     draws COUNT glyphs as an animated title in the 640x350 mode and ends with
//                   the number of clock ticks that passed as its exit status
//   run,COMMAND     runs the rest of the line through run_program, then prints where the display's
//                   cursor is and whether it is shown, before anything else moves it: "ran ROW COLUMN
//                   SHOWN" (1-based; SHOWN -1 or 0)
//   cursor          prints the display's cursor as this program found it at its start: "found ROW
//                   COLUMN SHOWN"
//   leave,SECONDS   waits, then ends the program; keys typed meanwhile stay in the queue
//   leak            opens a descriptor without close-on-exec, as a careless library would, and prints
//                   "leaked FD"
//   strays          prints how many descriptors it holds besides its standard streams and its
//                   machine, and the lowest of them (-1 when none): "strays COUNT LOWEST"
//   quit            ends the program
//   crash           dies of a signal, as a faulty program would
//   orphan          kills the program that started it (the command interpreter of a launch) with
//                   SIGKILL, and with its parent-death signal held back pauses a twentieth of a
//                   second (under a tick: one step of a virtual clock) and draws the bars (as bars)
//                   before the signal ends it
//   busy            runs on for ever without waiting for anything, as a program stuck in a loop
//   passed          waits for the clock again and again at a point of it already passed, for ever
//   scribble,WHAT   writes the machine's shared memory as no program of the suite would, then prints
//                   "scribbled": queue (the keyboard queue's indexes far apart), display (a mode that
//                   is none, the cursor far off the screen), limits (the mouse driver's limits the
//                   wrong way round: x 600 to 10, y 150 to 20), pixels (the 640x350 mode, every pixel
//                   and palette byte 255), resize (tries to cut the memory short and to grow it, and
//                   prints "resize" with the two results, 0 or -1, before "scribbled")
//   anything else   prints the length of the typed line
// With PROBE_LOG naming a file, every line it prints is also appended there, its values separated
// by one blank: the window tests read what the window shows from it.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>

#include "platform/clock.h"    // the clock points of passed
#include "platform/host.h"     // the parent-death signal of orphan
#include "platform/mouse.h"    // the limits of scribble
#include "platform/process.h"  // the parent's descriptor of orphan
#include "runtime/kabinet.h"
#include "runtime/state.h"  // the display's cursor, which no program of the suite reads

using namespace kabinet;

namespace {

constexpr double seconds_per_tick = 0.054925493219799;

void report(const Text& name, std::initializer_list<int> values) {
  print({name}, stay);
  for (const int value : values) print({value}, stay);
  print({});
  if (const char* log_path = std::getenv("PROBE_LOG")) {
    std::ofstream log(log_path, std::ios::app);
    log << name.bytes();
    for (const int value : values) log << ' ' << value;
    log << '\n';
  }
}

void run_delay(Fields& fields) {
  const double seconds = next_number_field(fields);
  const double start = timer();
  delay(seconds);  // probe: the delay call
  report("ticks"_t, {whole_number((timer() - start) / seconds_per_tick)});
}

void wait_for_keys(Fields& fields) {
  const int count = std::max(1, whole_number(next_number_field(fields)));
  for (int taken = 0; taken < count; ++taken) {
    Text key;
    do key = inkey();
    while (key.empty());
    report("key"_t, {asc(key), len(key) > 1 ? asc(mid(key, 2)) : -1});
  }
}

void call_mouse(Fields& fields) {
  const int function = whole_number(next_number_field(fields));
  const int buttons = whole_number(next_number_field(fields));
  const int horizontal = whole_number(next_number_field(fields));
  const int vertical = whole_number(next_number_field(fields));
  const Mouse_registers out = mouse_call(function, buttons, horizontal, vertical);
  report("mouse"_t, {out.status, out.buttons, out.horizontal, out.vertical});
}

void read_point(Fields& fields) {
  const double x = next_number_field(fields);
  report("point"_t, {point(x, next_number_field(fields))});
}

void draw_bars() {
  screen(9);
  color(15, 36);
  cls();
  for (int colour = 0; colour < 16; ++colour)
    line(40 * colour, 112, 40 * colour + 39, 299, colour, Line_form::filled_box);
  for (int y = 300; y < 350; ++y)
    for (int x = 0; x < 640; ++x) pset(x, y, (x + y) % 2 == 0 ? 15 : 1);
  report("bars"_t, {});
}

void draw_blocks() {
  cls();
  for (int colour = 0; colour < 16; ++colour) {
    locate(colour + 2, 1);
    color(colour);
    print({Text(std::string(80, '\xDB'))}, stay);
  }
  color(7);
  locate(19, 1);
  report("blocks"_t, {});
}

void report_cursor(const Text& name, const Hardware_cursor& cursor) {
  report(name, {cursor.row + 1, cursor.column + 1, cursor.visible != 0 ? -1 : 0});
}

void run_command(Fields& fields) {
  run_program(mid(fields.line, static_cast<int>(fields.position) + 1));
  report_cursor("ran"_t, detail::machine().video.cursor);
}

void leak() { report("leaked"_t, {open("/dev/null", O_RDONLY)}); }

void count_strays() {
  const int machine = std::atoi(std::getenv("KABINET_ADAPTER_FD"));
  DIR* listing = opendir("/proc/self/fd");
  int count = 0, lowest = -1;
  while (const dirent* entry = listing ? readdir(listing) : nullptr) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd <= 2 || fd == machine || fd == dirfd(listing)) continue;
    ++count;
    if (lowest < 0 || fd < lowest) lowest = fd;
  }
  if (listing) closedir(listing);
  report("strays"_t, {count, lowest});
}

void leave(Fields& fields) {
  delay(next_number_field(fields));
  end_program();
}

void run_title(Fields& fields) {
  const int count = whole_number(next_number_field(fields));
  screen(9);
  fill_glyph_table();
  const double start = timer();
  draw_title(0, 100, 15, 1, Text(std::string(static_cast<std::size_t>(count), 'x')), true);
  std::exit(whole_number((timer() - start) / seconds_per_tick));
}

// The picture comes while the program is still on the machine, its parent already gone: the
// launcher's screen must wait for its end. SIGKILL takes the parent when the kernel gets to it;
// its descriptor tells when it has gone, the parent-death signal pending by then.
void orphan() {
  sigset_t lost;
  sigemptyset(&lost);
  sigaddset(&lost, platform::parent_lost_signal);
  sigprocmask(SIG_BLOCK, &lost, nullptr);
  const pid_t parent = getppid();
  const int parent_descriptor = platform::open_pidfd(parent);
  kill(parent, SIGKILL);
  pollfd gone{parent_descriptor, POLLIN, 0};
  while (poll(&gone, 1, -1) < 0 && errno == EINTR) {
  }
  close(parent_descriptor);
  delay(0.05);
  draw_bars();
  sigprocmask(SIG_UNBLOCK, &lost, nullptr);
}

void run_busy() {
  std::atomic<unsigned> spins{0};
  for (;;) spins.fetch_add(1, std::memory_order_relaxed);
}

void wait_at_passed_points() {
  Adapter& adapter = detail::machine();
  for (;;) {
    const uint32_t epoch = adapter.sync.input_epoch.load();
    adapter.sync.clock_deadline.store(platform::clock_units(adapter) - 1);
    detail::sleep_until_input(waiting_for_clock, epoch, detail::Sleep::until_tick);
  }
}

void scribble(Fields& fields) {
  const Text what = next_text_field(fields);
  Adapter& adapter = detail::machine();
  if (what == "queue"_t) {
    adapter.keyboard.head.store(5);
    adapter.keyboard.tail.store(0x80000000u);
  } else if (what == "display"_t) {
    adapter.video.mode = 77;
    adapter.video.cursor.row = 30000;
    adapter.video.cursor.column = -7;
  } else if (what == "limits"_t) {
    adapter.mouse.limits_x.store(platform::pack({600, 10}));
    adapter.mouse.limits_y.store(platform::pack({150, 20}));
  } else if (what == "pixels"_t) {
    screen(9);
    std::memset(adapter.video.pixels, 255, sizeof adapter.video.pixels);
    std::memset(adapter.video.palette, 255, sizeof adapter.video.palette);
  } else if (what == "resize"_t) {
    const int fd = std::atoi(std::getenv("KABINET_ADAPTER_FD"));
    report("resize"_t, {ftruncate(fd, 12), ftruncate(fd, 2 * sizeof(Adapter))});
  }
  report("scribbled"_t, {});
}

}  // namespace

void before_start(int argc, char** argv) {
  kabinet::read_command_line(argc, argv, "probe", "usage: probe\n  a program of the tests\n");
}

void program() {
  for (;;) {
    Fields fields{input_line("> "_t)};
    const Text command = next_text_field(fields);
    if (command == "delay"_t)
      run_delay(fields);
    else if (command == "wait"_t)
      wait_for_keys(fields);
    else if (command == "mouse"_t)
      call_mouse(fields);
    else if (command == "point"_t)
      read_point(fields);
    else if (command == "bars"_t)
      draw_bars();
    else if (command == "blocks"_t)
      draw_blocks();
    else if (command == "title"_t)
      run_title(fields);
    else if (command == "run"_t)
      run_command(fields);
    else if (command == "cursor"_t)
      report_cursor("found"_t, detail::runtime.startup.cursor);
    else if (command == "leave"_t)
      leave(fields);
    else if (command == "leak"_t)
      leak();
    else if (command == "strays"_t)
      count_strays();
    else if (command == "quit"_t)
      end_program();
    else if (command == "crash"_t)
      std::abort();
    else if (command == "orphan"_t)
      orphan();
    else if (command == "busy"_t)
      run_busy();
    else if (command == "passed"_t)
      wait_at_passed_points();
    else if (command == "scribble"_t)
      scribble(fields);
    else
      report("length"_t, {len(fields.line)});
  }
}
