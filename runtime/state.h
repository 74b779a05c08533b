// The program-wide state of the runtime services (internal to the runtime).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/adapter.h"
#include "runtime/text.h"

namespace kabinet::detail {

struct Console_state {
  int row = 1;
  int column = 1;
  bool scroll_pending = false;  // column 80 of the bottom line was just filled; scroll on the next output
  int foreground = 7;
  int background = 0;
  bool blink = false;
};

struct Point {
  int x = 0, y = 0;
};

// The canvas's settings: the drawing colour of line, pset, circle and paint, the pen that
// every graphics operation and DRAW share, and DRAW's own colour and scale (in quarters).
struct Graphics_state {
  int drawing_colour = 15;
  Point pen{320, 175};
  int draw_colour = 15;
  int draw_scale = 4;
};

struct Startup_record {
  uint32_t mode = text_mode;
  Hardware_cursor cursor{};
};

struct Key_poll {
  bool last_was_empty = false;  // the previous inkey found no key ...
  uint32_t generation = 0;      // ... and the screen has not changed since
  bool clock_read = false;      // the program read the time since the previous inkey
};

enum class File_mode { closed, input, output, append };

// One numbered file. An output file is written into its temporary file beside the name until it
// is closed, or kept whole in memory and written over its old file at the close where the folder
// takes no new file; an append file holds its lock from opening to closing.
struct Open_file {
  File_mode mode = File_mode::closed;
  std::string name;
  int descriptor = -1;
  std::string temporary;           // output: the file written beside the name; empty: written in place
  int64_t end_mark = -1;           // append: where the first byte 26 is, cut away by the first write
  std::size_t column = 0;          // output and append: bytes printed since the last newline end mark
  std::string unwritten;           // output and append: the bytes waiting for their one write
  std::string read_ahead;          // input: bytes read from the host and not yet taken ...
  std::size_t next = 0;            // ... from this one on
  bool line_feed_in_line = false;  // input: the last byte taken is a line feed of the line being read
};

// The locks of lock_file: on the lock file, where it could be had, and on the file rewritten.
struct Rewrite_lock {
  int lock_file = -1;
  int file = -1;
};

struct Mouse_use {
  bool reset = false;          // this program reset the mouse driver ...
  uint32_t in_use_before = 0;  // ... and found it in use as this, given back at its end
};

// What the adapter's table of words does not say and its writer needs: how old each title is
// (0: written before this program started, older than any of its own), and which cells a
// title's box covers, so that a character printed looks for the titles it overlaps only there.
struct Words_writer {
  bool started = false;
  uint32_t now = 0;
  uint32_t age[words_at_most]{};
  bool title_over[text_rows][text_columns]{};
  uint16_t glyph_checks[256]{};  // each character's check as the console draws it, from the font
};

struct Runtime {
  Adapter* adapter = nullptr;
  Console_state console;
  Graphics_state graphics;
  Startup_record startup;
  Key_poll key_poll;
  Mouse_use mouse_use;
  uint32_t random_state = 0xFFFFFFFF;
  std::array<Text, 256> glyphs;      // the title font, filled at start-up by the programs that draw titles
  std::array<Open_file, 256> files;  // by number; 0 is never opened
  Rewrite_lock rewrite_lock;         // held by lock_file
  Words_writer words;
};

extern Runtime runtime;

inline Adapter& machine() { return *runtime.adapter; }

// Takes the start-up record and the console's place from the display found.
void start_runtime(Adapter& adapter);

// Sleeps until input arrives, as the given wait, and ends the program at power off. On a real
// clock, a sleep until_tick also ends at the next tick: a program that polls inkey and the
// clock sees every tick, and delay counts them.
enum class Sleep { for_input, until_tick };
void sleep_until_input(Wait_kind kind, uint32_t seen_epoch, Sleep sleep);

// Waits until the clock has moved on by the units (less than a tick), without looking at keys.
void pause_for(uint64_t clock_units);

// At an end other than the program's own (a run-time error report, Ctrl-Break, power-off): an
// output file not yet closed is removed and its old file kept, an append file's unfinished line
// is dropped, and the files are let go.
void abandon_files();

// Ends the program with the given exit status after the orderly end.
[[noreturn]] void finish_program(int exit_status);

}  // namespace kabinet::detail
