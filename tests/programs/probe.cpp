// probe: a program of the tests. It reads commands at a prompt, one a line:
//   delay,SECONDS   waits, then prints how many clock ticks passed
//   wait            polls inkey until a key comes, then prints the bytes of its key text
//   title,COUNT     draws COUNT glyphs as an animated title in the 640x350 mode and ends with
//                   the number of clock ticks that passed as its exit status
//   graphics        switches to the 640x350 mode, paints the left half blue and the right half
//                   yellow, then waits for a key as wait does
//   quit            ends the program
//   crash           dies of a signal, as a faulty program would
//   anything else   prints the length of the typed line
#include <cstdlib>
#include <string>

#include "runtime/kabinet.h"

using namespace kabinet;

namespace {

constexpr double seconds_per_tick = 0.054925493219799;

void run_delay(Fields& fields) {
  const double seconds = next_number_field(fields);
  const double start = timer();
  delay(seconds);  // probe: the delay call
  print({"ticks"_t, whole_number((timer() - start) / seconds_per_tick)});
}

void wait_for_key() {
  Text key;
  do key = inkey();
  while (key.empty());
  print({"key"_t, asc(key), len(key) > 1 ? asc(mid(key, 2)) : -1});
}

void run_title(Fields& fields) {
  const int count = whole_number(next_number_field(fields));
  screen(9);
  fill_glyph_table();
  const double start = timer();
  draw_title(0, 100, 15, 1, Text(std::string(static_cast<std::size_t>(count), 'x')), true);
  std::exit(whole_number((timer() - start) / seconds_per_tick));
}

void show_halves() {
  screen(9);
  line(0, 0, 319, 349, 1, Line_form::filled_box);
  line(320, 0, 639, 349, 14, Line_form::filled_box);
  wait_for_key();
}

}  // namespace

void program() {
  for (;;) {
    Fields fields{input_line("> "_t)};
    const Text command = next_text_field(fields);
    if (command == "delay"_t)
      run_delay(fields);
    else if (command == "wait"_t)
      wait_for_key();
    else if (command == "title"_t)
      run_title(fields);
    else if (command == "graphics"_t)
      show_halves();
    else if (command == "quit"_t)
      end_program();
    else if (command == "crash"_t)
      std::abort();
    else
      print({"length"_t, len(fields.line)});
  }
}
