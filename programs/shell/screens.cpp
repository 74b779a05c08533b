// The screens around the login and the menu, drawn in the title font on the 640x350 screen.
#include "programs/shell/shell.h"

namespace kabinet::shell {

void prepare_display() {
  fill_glyph_table();
  screen(9);
}

void show_notices() {
  draw_title(10, 15, 12, 1, state.settings.notice, true);
  delay(0.5);
  cls();
  draw_title(10, 15, 11, 1, state.settings.heading, true);
  constexpr int credit_colours[8] = {14, 10, 13, 13, 13, 9, 9, 9};
  // Baselines run from 30 to 135 in steps of 15, under the heading at 15; the bound 8 must match
  // both credit_colours and settings.credits.
  for (int i = 0; i < 8; ++i) draw_title(10, 30 + 15 * i, credit_colours[i], 1, state.settings.credits[i], true);
  delay(0.5);
  cls();
}

void show_welcome() {
  draw_title(200, 15, 10, 1, "Добро пожаловать в систему."_t, true);
  delay(1);
  cls();
}

void show_accepted() {
  cls();
  draw_title(260, 15, 10, 1, "Угадали !!!"_t, true);
  cls();
  // build_menu_screen clears this and draws the same title at once, so text, position and colour
  // must agree in both for the change to go unnoticed.
  draw_title(200, 15, 11, 1, "Выберите программу:"_t, true);
}

void show_farewell() {
  cls();
  draw_title(190, 15, 10, 1, "До свидания..................."_t, true);
  delay(1);
  cls();
  delay(0.5);
  // When the menu has run, its background 7 is still set; the 0 puts black behind the last text.
  color(12, 0);
  locate(10, 1);
  print({"                  Теперь питание компьютера можно отключить."_t});
  delay(3);
  cls();
}

}  // namespace kabinet::shell
