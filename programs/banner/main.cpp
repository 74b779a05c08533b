// banner: one typed line shown on the top row as a marquee in ten colour bands, until Esc.
#include "runtime/kabinet.h"

using namespace kabinet;

namespace {

constexpr int band_colours[10] = {1, 9, 3, 11, 15, 15, 11, 3, 9, 1};
constexpr double step_pause = 0.0816;

struct {
  Text message;  // exactly 80 characters once asked
} banner;

void ask_message() {
  cls();
  Fields line{input_line("Введите сообщение :"_t)};
  // The marquee is 80 characters wide: a longer message keeps its first 80.
  banner.message = left(next_text_field(line), 80);
  banner.message = banner.message + space(80 - len(banner.message));
}

void run_marquee() {
  for (;;) {
    if (inkey() == chr(27)) end_program();
    locate(1, 1);
    banner.message = mid(banner.message, 2, 79) + left(banner.message, 1);
    for (int band = 1; band <= 10; ++band) {
      color(band_colours[band - 1], 0);
      print({mid(banner.message, 8 * (band - 1) + 1, 8)}, stay);
    }
    delay(step_pause);
  }
}

}  // namespace

void before_start(int argc, char** argv) {
  kabinet::read_command_line(argc, argv, "banner",
                             "usage: banner\n"
                             "  a typed line shown on the top row as a marquee in ten colour bands, until Esc; no "
                             "options but --help and --version\n");
}

void program() {
  ask_message();
  run_marquee();
}
