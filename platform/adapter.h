// The machine every program of the suite shares: display adapter, keyboard, mouse driver and
// clock, as one block of plain data in shared memory (no pointers, fixed layout).
#pragma once

#include <atomic>
#include <cstdint>

namespace kabinet {

inline constexpr uint32_t adapter_magic = 0x4B424E54;  // "KBNT"
inline constexpr uint32_t adapter_version = 8;

inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;
inline constexpr int pixel_width = 640;
inline constexpr int pixel_height = 350;
// A character cell of the 80x25 console on the 640x350 picture, in pixels: the console font's 8x14.
inline constexpr int cell_width = pixel_width / text_columns, cell_height = pixel_height / text_rows;
inline constexpr int key_ring_size = 16;  // the old type-ahead buffer held 15 keys; 16 here

enum Video_mode : uint32_t { text_mode = 3, graphics_mode = 9 };

struct Cell {
  uint8_t character;  // code page 866
  uint8_t attribute;  // bits 0-3 foreground, 4-6 background, 7 blink
};

struct Hardware_cursor {
  int16_t row;     // 0-based
  int16_t column;  // 0-based
  uint8_t visible;
  uint8_t start_line;  // scan lines of the 14-line cell the cursor covers
  uint8_t end_line;
};

struct Video {
  std::atomic<uint32_t> generation;  // bumped after every change; the monitor presents on change
  std::atomic<uint32_t> presenter_waiting;
  uint32_t mode;
  Cell cells[text_rows][text_columns];
  // One colour number 0-15 each. A flood fill in colour 0 marks the pixels it fills with 16 until
  // it ends; a presenter shows the low four bits, which is 0 all along.
  uint8_t pixels[pixel_height][pixel_width];
  uint8_t palette[16];  // 6-bit colour values
  uint8_t border;
  Hardware_cursor cursor;
  std::atomic<uint32_t> bells;  // how many times the bell was rung
};

struct Key {
  uint8_t character;  // 0 for a key without a character code
  uint8_t scan;
};

struct Keyboard {
  std::atomic<uint32_t> head;  // next key to take (consumer: the running program)
  std::atomic<uint32_t> tail;  // next free slot (producer: the monitor)
  Key ring[key_ring_size];
  std::atomic<uint32_t> break_pending;     // Ctrl-Break seen and not yet acted on
  std::atomic<uint32_t> producer_waiting;  // raised by the producer asleep on it until the queue has room
};

// The mouse driver. Its position is in the driver's coordinates of the mode (640x350 in the
// 640x350 mode, 640x200 in text mode) and within the program's limits. A pair of 16-bit values
// travels as one word, x or the minimum in the low half, so a reader never sees half a move.
struct Mouse {
  std::atomic<uint32_t> present;   // a driver exists: set by the monitor before it is ready
  std::atomic<uint32_t> position;  // written by the monitor (the host's pointer) and the program
  std::atomic<uint32_t> buttons;   // bit 0 left, bit 1 right, bit 2 middle
  std::atomic<uint32_t> limits_x;  // kept by the program's driver calls
  std::atomic<uint32_t> limits_y;
  std::atomic<int32_t> shown;         // show/hide counter: 0 the pointer is drawn, below 0 hidden
  std::atomic<uint32_t> placed;       // bumped when the program puts the pointer somewhere: the host's follows
  std::atomic<uint32_t> in_use;       // from a program's reset of the driver to its end; changed before a video bump
  std::atomic<uint32_t> unseen;       // buttons pressed since the program last read the buttons
  std::atomic<uint64_t> released_at;  // clock units of the hand's last release of a button
};

struct Clock {
  uint32_t is_virtual;                  // set once by whoever creates the adapter
  std::atomic<uint64_t> virtual_units;  // local time in clock units since 1970-01-01 00:00
};

// A program that waits for a key while it also watches the clock (it read the time since its last
// look at the keys) must wake on each tick; one that only waits for a key sleeps through them.
enum Wait_kind : uint32_t { running = 0, waiting_for_key = 1, waiting_for_clock = 2, waiting_for_key_or_tick = 3 };

// The wake-up words. Every producer of input (a key, a mouse change, a clock step, Ctrl-Break,
// power off) bumps input_epoch and wakes its sleepers. A program that finds nothing to do
// publishes what it waits for and the epoch it last saw, then sleeps on input_epoch; a test
// harness knows the program has settled when the published epoch is the current one.
struct Sync {
  std::atomic<uint32_t> input_epoch;
  std::atomic<uint32_t> wait_kind;
  std::atomic<uint32_t> wait_epoch;
  std::atomic<uint32_t> wait_count;  // bumped on every published wait; the harness sleeps on it
  // A program waiting for the clock to reach a point before the next tick (a short pause): the
  // clock units it waits for; 0 when it waits for the next tick. The owner of a virtual clock
  // stops there on its way.
  std::atomic<uint64_t> clock_deadline;
  std::atomic<uint32_t> power_off;      // the machine is switched off: every program ends
  std::atomic<uint32_t> host_ended;     // the program that created the machine has ended
  std::atomic<int32_t> host_status;     // its exit status
  std::atomic<uint32_t> monitor_ready;  // the monitor shows the machine; the host starts its program
};

// The first program of the machine that crashed, written by its crash handler, so that the
// harness can tell a game that died under the shell from one that ended.
struct Crash {
  std::atomic<uint32_t> claimed;        // a crash handler has begun to write
  std::atomic<uint32_t> signal_number;  // 0 until the record is complete
  char program[32];                     // the program's name, ended by a zero byte
};

// The last run-time error report of a program of the machine, in code page 866 as its console
// printed it: the host repeats it on standard error at its end, when the screen that showed it is
// gone (the window closed, the terminal given back, the 640x350 mode left).
struct Report {
  std::atomic<uint32_t> sequence;  // bumped once a report is complete
  char program[32];                // the program's name, ended by a zero byte
  char text[64];                   // the report, ended by a zero byte
};

// What the 640x350 picture says: the texts the programs drew into it, so that a monitor that cannot
// show the picture, a screen reader or a test can read them. Written by the running program alone,
// as it draws; a reader copies the table while `sequence` stays even and the same, checks every
// field's range (a program may write anything here) and keeps a word only while the ink under its
// box is as drawn (monitor/shared/words.h). Cleared when the 640x350 mode is set.
inline constexpr int words_at_most = 512;  // magicsq at side 19 draws 361 numbers
inline constexpr int word_length_at_most = 80;

// A title drawn in the title font, once it is drawn whole.
struct Word {
  uint32_t ink_check;  // platform/words.h's ink_check of its box as drawn; 0 marks a free slot
  int16_t x, y;        // the extent of its ink on the picture
  int16_t width, height;
  uint8_t colour;                  // 0-15
  uint8_t length;                  // characters of text
  char text[word_length_at_most];  // code page 866
};

// A character the console printed in the 640x350 mode, kept by cell, so that a line echoed a
// character at a time reads whole.
struct Text_cell {
  uint8_t character;   // code page 866; 0 for a cell that holds no character
  uint8_t colour;      // 0-15
  uint16_t ink_check;  // the low half of ink_check of the cell's 8x14 pixels as printed
};

struct Words {
  std::atomic<uint32_t> sequence;  // odd while the program writes the table
  std::atomic<uint32_t> dropped;   // titles dropped for want of a free slot since the mode was set
  uint32_t used;                   // slots 0 .. used-1 may hold words
  Word slots[words_at_most];
  Text_cell cells[text_rows][text_columns];
};

struct Adapter {
  uint32_t magic;
  uint32_t version;
  uint32_t size;
  Video video;
  Keyboard keyboard;
  Mouse mouse;
  Clock clock;
  Sync sync;
  Crash crash;
  Report report;
  Words words;
};

static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
              "atomics in shared memory must be lock-free");

}  // namespace kabinet
