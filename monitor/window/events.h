// The window's input: SDL's key, text and mouse events become the machine's keys, Ctrl-Break
// and the mouse driver's pointer and buttons; the desktop's clipboard is typed as keys, and
// Ctrl+Shift+C puts the screen's text on it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "monitor/shared/desktop_keys.h"
#include "monitor/shared/geometry.h"
#include "monitor/shared/key_backlog.h"
#include "platform/adapter.h"

namespace kabinet::monitor {

// What a key press asks of the window itself.
enum class Window_request { none, toggle_fullscreen, screenshot };

class Window_input {
 public:
  explicit Window_input(Adapter& adapter) : adapter_(adapter) {}

  // A key pressed: typed, Ctrl-Break, a paste or a copy carried out here; the full screen or back and a
  // screenshot are the window's to carry out.
  Window_request key_down(const SDL_KeyboardEvent& event);
  void text(const char* utf8);

  // The host's pointer over a point of the window: true when the arrow moved, so that the
  // picture must show it.
  bool pointer_moved(const View& view, Point at);
  void button(const View& view, const SDL_MouseButtonEvent& event);
  void pointer_left();
  // After the program ran: the host's pointer goes where the program put its own, and the host's
  // cursor gives way to the program's arrow over the picture, and only there.
  void follow_program(const View& view);

  // Keys of a paste wait for room in the queue: they go in as the program takes its keys.
  bool keys_waiting() const { return !backlog_.empty(); }
  void feed_keys() { backlog_.feed(adapter_); }

  // The window opened: the pointer's events and the program's placing are about it from now on.
  void attach(SDL_Window* window);

 private:
  // Keys into the machine through the backlog, the bell for any it had to drop.
  void type(const std::vector<Key>& keys, Key_backlog::Arrival arrival);
  // SDL's copy of the clipboard's or the primary selection's text, typed and freed.
  void paste(char* text);
  void ring_bell();
  void show_host_cursor();

  Adapter& adapter_;
  SDL_Window* window_ = nullptr;
  Desktop_keys keys_{};
  Key_backlog backlog_{};
  uint32_t buttons_ = 0;
  uint32_t placed_seen_ = 0;
  bool over_picture_ = false;
};

}  // namespace kabinet::monitor
