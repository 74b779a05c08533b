// The program menu: a framed panel of three items on light grey, a yellow highlight moved by the
// arrows or a left click, any other key launching the item, Esc or the right button leaving.
#include "programs/shell/shell.h"
#include "runtime/launch.h"

namespace kabinet::shell {
namespace {

struct Menu_item {
  const Text& text;
  int x, y;  // the start of its baseline
  const Text& program;
};

const Menu_item& item(int number) {
  static const Menu_item items[3] = {
      {"@ Магические квадраты @"_t, 190, 140, "MAGICSQ.EXE"_t},
      {"@ Игра в монетки @"_t, 210, 170, "COINS.EXE"_t},
      {"@ Съешь все! @"_t, 220, 200, "EATALL.EXE"_t},
  };
  return items[number - 1];
}

// No key gives more than two characters, so no key can be taken for a click.
const Text& click_token() { return "SET"_t; }

void draw_frame() {
  struct Frame_line {
    int x1, y1, x2, y2, colour;
  };
  // Dark grey top and left, white bottom and right: a sunken panel two pixels thick.
  constexpr Frame_line frame[8] = {
      {129, 99, 453, 99, 8}, {129, 99, 129, 247, 8}, {129, 247, 453, 247, 15}, {453, 99, 453, 247, 15},
      {128, 98, 454, 98, 8}, {128, 98, 128, 248, 8}, {128, 248, 454, 248, 15}, {454, 98, 454, 248, 15},
  };
  for (const Frame_line& edge : frame) line(edge.x1, edge.y1, edge.x2, edge.y2, edge.colour);
}

void draw_item(int number, bool animated) {
  const Menu_item& it = item(number);
  draw_title(it.x, it.y, 10, 1, it.text, animated);
}

void draw_menu_line(bool animated) { draw_title(140, 340, 10, 1, state.settings.menu_line, animated); }

void build_menu_screen() {
  cls();
  mouse_call(0);
  mouse_call(7, 0, 130, 440);
  mouse_call(8, 0, 100, 229);
  mouse_call(4, 0, 320, 170);
  color(11, 7);
  draw_title(200, 15, 11, 1, "Выберите программу:"_t, false);
  delay(0.25);
  draw_frame();
  // Typed out glyph by glyph the first time only; after a launch the menu is back at once.
  if (!state.menu_shown) {
    for (int number = 1; number <= 3; ++number) draw_item(number, true);
    draw_menu_line(true);
  } else {
    draw_menu_line(false);
    for (int number = 1; number <= 3; ++number) draw_item(number, false);
  }
}

void draw_highlight(int colour) {
  const int y = 30 * state.selection;
  line(170, y + 120, 405, y + 90, colour, Line_form::box);
}

// The left button alone is a click, the right button alone is Esc; both, the middle one or none
// leave the key as it was.
void read_pointer() {
  const Mouse_registers registers = mouse_call(3);
  state.pointer = {registers.buttons, registers.horizontal, registers.vertical};
  if (registers.buttons == 1)
    state.event = click_token();
  else if (registers.buttons == 2)
    state.event = chr(27);
}

void wait_event() {
  do {
    state.event = inkey();
    read_pointer();
    mouse_call(1);
  } while (state.event.empty());
}

int clicked_item() {
  if (state.pointer.y <= 150) return 1;
  if (state.pointer.y <= 180) return 2;
  return 3;
}

void launch_selection() {
  cls();
  state.menu_shown = true;
  run_program(item(state.selection).program);
}

enum class Outcome { move, launch, leave };

// The first rule that matches decides; an arrow that cannot move the highlight launches.
Outcome handle_event() {
  const Text& event = state.event;
  if (event == chr(0) + "H"_t && state.selection > 1) {
    --state.selection;
    return Outcome::move;
  }
  if (event == chr(0) + "P"_t && state.selection < 3) {
    ++state.selection;
    return Outcome::move;
  }
  if (event == click_token()) {
    const int clicked = clicked_item();
    if (clicked == state.selection) return Outcome::launch;
    state.selection = clicked;
    return Outcome::move;
  }
  if (event == chr(27)) return Outcome::leave;
  return Outcome::launch;
}

}  // namespace

void run_menu() {
  for (;;) {
    build_menu_screen();
    Outcome outcome;
    do {
      draw_highlight(14);
      state.event = Text();
      delay(0.3);
      wait_event();
      mouse_call(2);
      draw_highlight(0);
      outcome = handle_event();
    } while (outcome == Outcome::move);
    if (outcome == Outcome::leave) return;
    launch_selection();
  }
}

}  // namespace kabinet::shell
