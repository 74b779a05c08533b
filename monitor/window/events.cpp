// SDL's events to the machine's input, through the pure decisions of desktop_keys.cpp,
// text_keys.cpp and geometry.cpp.
#include "monitor/window/events.h"

#include <SDL_syswm.h>

#include <utility>

#include "monitor/shared/screen_text.h"
#include "monitor/shared/text_keys.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

namespace kabinet::monitor {
namespace {

// Key presses, typed text, clipboard text and mouse events end up as changes to the adapter. A
// press is first reduced to a Key_press, and keys_ decides from it what happens: most actions are
// carried out here, and the rest go back to the caller as a Window_request. Typed and pasted keys
// share one way in, through backlog_, so their order is decided in one place. Mouse handling keeps
// over_picture_ and buttons_ between events, and over_picture_ helps decide which cursor shows.
// attach comes first, since the bell and the pointer's warp use window_.
constexpr std::pair<SDL_Scancode, Physical_key> named_scancodes[] = {
    {SDL_SCANCODE_KP_PERIOD, Physical_key::keypad_period},
    {SDL_SCANCODE_RETURN, Physical_key::enter},
    {SDL_SCANCODE_KP_ENTER, Physical_key::keypad_enter},
    {SDL_SCANCODE_ESCAPE, Physical_key::escape},
    {SDL_SCANCODE_BACKSPACE, Physical_key::backspace},
    {SDL_SCANCODE_TAB, Physical_key::tab},
    {SDL_SCANCODE_UP, Physical_key::up},
    {SDL_SCANCODE_DOWN, Physical_key::down},
    {SDL_SCANCODE_LEFT, Physical_key::left},
    {SDL_SCANCODE_RIGHT, Physical_key::right},
    {SDL_SCANCODE_HOME, Physical_key::home},
    {SDL_SCANCODE_END, Physical_key::end},
    {SDL_SCANCODE_PAGEUP, Physical_key::page_up},
    {SDL_SCANCODE_PAGEDOWN, Physical_key::page_down},
    {SDL_SCANCODE_INSERT, Physical_key::insert},
    {SDL_SCANCODE_DELETE, Physical_key::del},
    {SDL_SCANCODE_PAUSE, Physical_key::pause},
    {SDL_SCANCODE_PRINTSCREEN, Physical_key::print_screen},
    {SDL_SCANCODE_SCROLLLOCK, Physical_key::scroll_lock},
};

Key_press key_press(const SDL_Keysym& keysym, bool repeat) {
  Key_press press;
  const Uint16 mod = keysym.mod;
  press.shift = mod & KMOD_SHIFT;
  press.ctrl = mod & KMOD_CTRL;
  press.alt = mod & KMOD_LALT;
  // Right Alt and the Mode modifier both count as AltGr, so alt above stands for the left Alt
  // alone.
  press.alt_gr = mod & (KMOD_RALT | KMOD_MODE);
  press.num_lock = mod & KMOD_NUM;
  press.repeat = repeat;
  const SDL_Scancode code = keysym.scancode;
  const auto named = [&press](Physical_key key, int number = 0) {
    press.key = key;
    press.number = number;
    return press;
  };
  // Letters go by position on the keyboard, not by the desktop's layout, and count from 0:
  // SDL_SCANCODE_C gives 2.
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return named(Physical_key::letter, code - SDL_SCANCODE_A);
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
    return named(Physical_key::function, code - SDL_SCANCODE_F1 + 1);
  // SDL numbers the keypad 1 to 9 and then 0, so this range yields the digit itself (KP_7 gives 7)
  // and zero needs a test of its own.
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
    return named(Physical_key::keypad_digit, code - SDL_SCANCODE_KP_1 + 1);
  if (code == SDL_SCANCODE_KP_0) return named(Physical_key::keypad_digit, 0);
  // A desktop whose key map lacks the key may give it a key code of its own, with no position.
  if (keysym.sym == SDLK_PRINTSCREEN) return named(Physical_key::print_screen);
  for (const auto& [scancode, key] : named_scancodes)
    if (scancode == code) return named(key);
  // An unlisted key keeps the key and number Key_press starts with; its modifiers and repeat flag
  // are filled in all the same.
  return press;
}

// The shown count hides the arrow only below zero: at -1 it is hidden, at 0 or more it is drawn.
bool pointer_drawn(const Adapter& adapter) {
  return adapter.mouse.present.load() != 0 && adapter.mouse.shown.load() >= 0;
}

// Worked out at each call because the program may change the video mode between two events.
Pair pointer_space_now(const Adapter& adapter) { return platform::pointer_space(adapter.video.mode); }

}  // namespace

void Window_input::attach(SDL_Window* window) {
  window_ = window;
  // Placings made before the window opened count as seen, so the first follow_program does not
  // warp the host's pointer for them.
  placed_seen_ = adapter_.mouse.placed.load();
}

Window_request Window_input::key_down(const SDL_KeyboardEvent& event) {
  const Key_action action = keys_.press(key_press(event.keysym, event.repeat != 0));
  switch (action.kind) {
    case Key_action::Kind::key:
      type({action.key}, Key_backlog::Arrival::typed);
      return Window_request::none;
    case Key_action::Kind::ctrl_break:
      backlog_.clear();  // the program discards the keys waiting, and these wait for it too
      platform::press_break(adapter_);
      return Window_request::none;
    case Key_action::Kind::paste:
      paste(SDL_GetClipboardText());
      return Window_request::none;
    case Key_action::Kind::copy_screen:
      // SDL returns 0 on success, so a copy that fails is heard as the bell.
      if (SDL_SetClipboardText(screen_text(adapter_).c_str()) != 0) ring_bell();
      return Window_request::none;
    case Key_action::Kind::toggle_fullscreen:
      return Window_request::toggle_fullscreen;
    case Key_action::Kind::screenshot:
      return Window_request::screenshot;
    case Key_action::Kind::none:
      return Window_request::none;
  }
  return Window_request::none;
}

// The text goes through the same keys_ that judged the presses, and whatever keys it yields are
// queued as typed, not as a paste.
void Window_input::text(const char* utf8) {
  std::vector<Key> typed;
  keys_.text(utf8, typed);
  type(typed, Key_backlog::Arrival::typed);
}

void Window_input::type(const std::vector<Key>& keys, Key_backlog::Arrival arrival) {
  if (backlog_.type(adapter_, keys, arrival)) ring_bell();
}

// Takes ownership of the string, which SDL allocated and SDL_free must release. A null one adds no
// keys, and freeing it does nothing.
void Window_input::paste(char* text) {
  std::vector<Key> keys;
  if (text) keys_of_text(text, Controls::as_keys, keys);
  SDL_free(text);
  type(keys, Key_backlog::Arrival::held_back);
}

// The desktop's bell where SDL can reach it (X11); elsewhere the window asks for attention.
void Window_input::ring_bell() {
  SDL_SysWMinfo info;
  // SDL reads the version from the struct to know its layout, so it must be set before the call.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
    XBell(info.info.x11.display, 0);
    // XBell only puts the request in Xlib's buffer; without the flush the bell could sound much
    // later.
    XFlush(info.info.x11.display);
  } else {
    SDL_FlashWindow(window_, SDL_FLASH_BRIEFLY);
  }
}

void Window_input::show_host_cursor() {
  // The host's cursor is hidden only while the program's arrow replaces it, so the user is not
  // left without a pointer over the bars or when the program hides its arrow.
  const int wanted = pointer_drawn(adapter_) && over_picture_ ? SDL_DISABLE : SDL_ENABLE;
  if (SDL_ShowCursor(SDL_QUERY) != wanted) SDL_ShowCursor(wanted);
}

bool Window_input::pointer_moved(const View& view, Point at) {
  const Pointer_place place = pointer_place(view, at, pointer_space_now(adapter_));
  // Noted before the test for a driver, so the host's cursor is right even when the machine has no
  // mouse.
  over_picture_ = place.over_picture;
  show_host_cursor();
  if (adapter_.mouse.present.load() == 0) return false;
  const Pair before = platform::pointer_position(adapter_.mouse);
  platform::move_pointer(adapter_, place.position);
  // Compares the driver's position before and after, not the host's: a move that leaves the
  // driver's position as it was needs no new picture.
  return pointer_drawn(adapter_) && !(platform::pointer_position(adapter_.mouse) == before);
}

void Window_input::button(const View& view, const SDL_MouseButtonEvent& event) {
  // The pointer goes to the click's place first, so that the program finds the button change at
  // the right position.
  pointer_moved(view, {event.x, event.y});
  const bool down = event.type == SDL_MOUSEBUTTONDOWN;
  const bool driver_in_use = adapter_.mouse.present.load() != 0 && adapter_.mouse.in_use.load() != 0;
  // While no program has the driver in use, the middle button is the desktop's: it types the
  // primary selection.
  if (event.button == SDL_BUTTON_MIDDLE && !driver_in_use) {
    if (down) paste(SDL_GetPrimarySelectionText());
    return;
  }
  if (adapter_.mouse.present.load() == 0) return;
  const uint32_t bit = event.button == SDL_BUTTON_LEFT     ? 1
                       : event.button == SDL_BUTTON_RIGHT  ? 2
                       : event.button == SDL_BUTTON_MIDDLE ? 4
                                                           : 0;
  if (bit == 0) return;
  // All held buttons are kept as one mask: with left down (1), pressing right gives 3, and
  // releasing left then leaves 2.
  buttons_ = down ? buttons_ | bit : buttons_ & ~bit;
  platform::hold_buttons(adapter_, buttons_);
}

void Window_input::pointer_left() {
  over_picture_ = false;
  show_host_cursor();
}

void Window_input::follow_program(const View& view) {
  show_host_cursor();
  const uint32_t placed = adapter_.mouse.placed.load();
  // Only a difference matters, so several placings between two calls cause a single warp, to the
  // latest position.
  if (placed == placed_seen_) return;
  // Recorded before the focus test, so a placing made while the host's pointer is elsewhere is
  // dropped and does not pull the pointer later.
  placed_seen_ = placed;
  if (adapter_.mouse.present.load() == 0 || SDL_GetMouseFocus() != window_) return;
  const Point to = window_point(view, platform::pointer_position(adapter_.mouse), pointer_space_now(adapter_));
  SDL_WarpMouseInWindow(window_, to.x, to.y);
}

}  // namespace kabinet::monitor
