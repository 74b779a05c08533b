// The window back end: the machine in a window of its own on the person's desktop. It sleeps
// until the video changes, an event comes or something on the screen blinks, and then presents
// the picture with vsync: the canvas scaled up by whole numbers without filtering, then filtered
// to the 4:3 rectangle, so that every pixel stays sharp and every row as high as the next.
#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "monitor/back_ends.h"
#include "monitor/ending.h"
#include "monitor/picture.h"
#include "monitor/window_geometry.h"
#include "monitor/window_keys.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/wake.h"

#if defined(__SANITIZE_ADDRESS__)
// The desktop's libraries keep a few allocations to the end of the process; the leak check of a
// sanitized build is about the suite's own.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libX11.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace kabinet::monitor {
namespace {

// ---- What wakes the window besides the desktop's own events ----

// The codes of the one event type the monitor's threads push.
enum Wake : Sint32 { video_changed = 1, host_gone = 2, end_asked = 3 };

bool push_wake(Uint32 type, Wake code) {
  SDL_Event event{};
  event.type = type;
  event.user.code = code;
  return SDL_PushEvent(&event) > 0;
}

// A changed video generation becomes one event, and no other until the window has taken it: a
// program that draws without pause costs the window one frame at a time.
void watch_video(Adapter& adapter, Uint32 type, std::atomic<bool>& frame_pending, uint32_t seen) {
  for (;;) {
    platform::wait_for_video(adapter, seen, -1);
    const uint32_t now = adapter.video.generation.load();
    if (now == seen) continue;
    seen = now;
    frame_pending.store(true);
    if (push_wake(type, video_changed))
      frame_pending.wait(true);
    else
      frame_pending.store(false);
  }
}

// The host's end, and the signals that ask the monitor to end (blocked everywhere, read here).
void watch_ends(int parent_fd, int signals_fd, Uint32 type) {
  pollfd watched[] = {{parent_fd, POLLIN, 0}, {signals_fd, POLLIN, 0}};
  for (;;) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents & POLLIN) {
      push_wake(type, host_gone);
      return;
    }
    if (watched[1].revents & POLLIN) {
      push_wake(type, end_asked);
      return;
    }
  }
}

// ---- The window and what it shows ----

struct Window {
  Adapter& adapter;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* canvas = nullptr;     // 640x350, written from the adapter every frame
  SDL_Texture* prescaled = nullptr;  // the canvas times whole numbers, filtered to the picture
  SDL_Texture* pointer = nullptr;    // the driver's arrow
  Size prescaled_size{};
  View view{};
  Window_keys keys{};
  uint32_t buttons = 0;
  uint32_t placed_seen = 0;
  bool over_picture = false;
  bool focused = false;  // the window has the keyboard
  bool framed = false;  // the first size has been fitted to the window manager's frame, or never will be
  uint64_t opened_at = 0;
  std::string title{};
  std::atomic<bool> frame_pending{false};
  // The picture last uploaded, and the next one drawn beside it to find what changed.
  std::vector<uint32_t> shown = std::vector<uint32_t>(pixel_width * pixel_height);
  std::vector<uint32_t> drawing = std::vector<uint32_t>(pixel_width * pixel_height);
  bool prescaled_current = false;  // the prescaled texture holds the shown picture
  Rect arrow_drawn{};              // where the arrow was drawn into it
};

// The program that runs now: the newest one started under the host, which started the monitor
// (as the shell starts a game through the command interpreter), else the host itself.
std::string running_program() {
  const auto proc = [](pid_t pid, const std::string& file) { return "/proc/" + std::to_string(pid) + "/" + file; };
  pid_t program = getppid();
  for (int depth = 0; depth < 16; ++depth) {
    std::ifstream children(proc(program, "task/" + std::to_string(program) + "/children"));
    pid_t child = 0, newest = 0;
    while (children >> child)
      if (child != getpid()) newest = child;
    if (newest == 0) break;
    program = newest;
  }
  std::ifstream comm(proc(program, "comm"));
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "Kabinet" : "Kabinet - " + name;  // ASCII: some window managers read the title as Latin-1
}

void name_running_program(Window& w) {
  std::string title = running_program();
  if (title == w.title) return;
  w.title = std::move(title);
  SDL_SetWindowTitle(w.window, w.title.c_str());
}

SDL_Texture* new_texture(SDL_Renderer* renderer, int access, Size size, SDL_ScaleMode scale) {
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, size.width, size.height);
  if (texture) SDL_SetTextureScaleMode(texture, scale);
  return texture;
}

bool pointer_drawn(const Adapter& adapter) {
  return adapter.mouse.present.load() != 0 && adapter.mouse.shown.load() >= 0;
}

Pair pointer_space_now(const Adapter& adapter) { return platform::pointer_space(adapter.video.mode); }

// The host's cursor gives way to the program's arrow over the picture, and only there.
void show_host_cursor(const Window& w) {
  const int wanted = pointer_drawn(w.adapter) && w.over_picture ? SDL_DISABLE : SDL_ENABLE;
  if (SDL_ShowCursor(SDL_QUERY) != wanted) SDL_ShowCursor(wanted);
}

void update_view(Window& w) {
  Size window, output;
  SDL_GetWindowSize(w.window, &window.width, &window.height);
  SDL_GetRendererOutputSize(w.renderer, &output.width, &output.height);
  w.view = view_of(window, output);
  const Size wanted = prescaled_size(w.view.picture);
  if (w.prescaled && wanted == w.prescaled_size) return;
  if (w.prescaled) SDL_DestroyTexture(w.prescaled);
  w.prescaled = new_texture(w.renderer, SDL_TEXTUREACCESS_TARGET, wanted, SDL_ScaleModeLinear);
  w.prescaled_size = wanted;
  w.prescaled_current = false;
}

// The cursor blinks while the window has the keyboard, as a terminal's does, and stays shown
// while it has not: a window left in the background costs nothing.
bool cursor_blinking(const Window& w) { return w.focused && cursor_blinks(w.adapter.video); }

Blink blink_now(const Window& w) {
  Blink blink = blink_at(SDL_GetTicks64());
  blink.cursor_shown = blink.cursor_shown || !w.focused;
  return blink;
}

// Where the arrow covers the canvas now; empty while it is not drawn.
Rect pointer_area(const Window& w) {
  if (!pointer_drawn(w.adapter)) return {};
  const Pair at = canvas_pixel(platform::pointer_position(w.adapter.mouse), pointer_space_now(w.adapter));
  return {at.low, at.high, pointer_width, pointer_height};
}

SDL_Rect sdl_rect(Rect area) { return {area.x, area.y, area.width, area.height}; }

// The canvas and its prescaled copy brought to the picture as it is now, only as far as it
// changed: a blinking cursor costs one cell, not the canvas.
void update_canvas(Window& w) {
  draw_picture(w.adapter.video, blink_now(w), w.drawing.data(), pixel_width);
  const Rect arrow = pointer_area(w);
  const Rect whole{0, 0, pixel_width, pixel_height};
  const Rect changed = w.prescaled_current ? changed_area(w.shown.data(), w.drawing.data()) : whole;
  const Rect redrawn = on_canvas(united(changed, united(w.arrow_drawn, arrow)));  // the old arrow wiped too
  w.shown.swap(w.drawing);
  w.arrow_drawn = arrow;
  if (redrawn.width == 0) return;
  const SDL_Rect from = sdl_rect(redrawn);
  SDL_UpdateTexture(w.canvas, &from, &w.shown[redrawn.y * pixel_width + redrawn.x], pixel_width * 4);
  if (!w.prescaled || SDL_SetRenderTarget(w.renderer, w.prescaled) != 0) return;
  const int across = w.prescaled_size.width / pixel_width, down = w.prescaled_size.height / pixel_height;
  const SDL_Rect to{from.x * across, from.y * down, from.w * across, from.h * down};
  SDL_RenderCopy(w.renderer, w.canvas, &from, &to);
  if (arrow.width > 0) {
    const SDL_Rect place{arrow.x * across, arrow.y * down, arrow.width * across, arrow.height * down};
    SDL_RenderCopy(w.renderer, w.pointer, nullptr, &place);
  }
  SDL_SetRenderTarget(w.renderer, nullptr);
  w.prescaled_current = true;
}

// With KABINET_PRESENT_TRACE naming a file, every frame presented appends a line to it: the
// real-clock time in microseconds and the video generation shown (for the latency benchmark).
void trace_present(uint32_t generation) {
  static std::FILE* const trace = [] {
    const char* path = std::getenv("KABINET_PRESENT_TRACE");
    return path && *path ? std::fopen(path, "a") : nullptr;
  }();
  if (!trace) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::fprintf(trace, "%lld %u\n", static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000, generation);
  std::fflush(trace);
}

void present(Window& w) {
  const uint32_t generation = w.adapter.video.generation.load();
  update_view(w);
  update_canvas(w);
  const SDL_Rect picture = sdl_rect(w.view.picture);
  // The black bars beside or above and below the picture; the picture covers the rest.
  const Size output = w.view.output;
  const bool side_bars = picture.w < output.width;
  const SDL_Rect bars[2] = {side_bars ? SDL_Rect{0, 0, picture.x, output.height} : SDL_Rect{0, 0, output.width, picture.y},
                            side_bars ? SDL_Rect{picture.x + picture.w, 0, output.width - picture.x - picture.w, output.height}
                                      : SDL_Rect{0, picture.y + picture.h, output.width, output.height - picture.y - picture.h}};
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderFillRects(w.renderer, bars, 2);
  // Without a target of that size (beyond the renderer's largest texture) the canvas goes straight
  // to the picture, sharp though not every row as high as the next.
  SDL_RenderCopy(w.renderer, w.prescaled_current ? w.prescaled : w.canvas, nullptr, &picture);
  SDL_RenderPresent(w.renderer);
  trace_present(generation);
}

// ---- Opening ----

// The frame a window manager usually puts around a window, until the real one is known.
constexpr Frame usual_frame{32, 8, 8, 8};

Size first_size(Frame frame) {
  SDL_Rect work_area{};
  if (SDL_GetDisplayUsableBounds(0, &work_area) != 0) return {640, 480};
  return first_window_size({work_area.w, work_area.h}, frame);
}

// Once the window manager has framed the window (some time after it is shown): the first size
// again with the real frame, centred with it in the work area. False while the frame is unknown.
bool fit_to_frame(Window& w) {
  Frame frame;
  if (SDL_GetWindowBordersSize(w.window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0 ||
      frame.top + frame.left + frame.bottom + frame.right == 0)
    return false;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(w.window));
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(display, &area) != 0) return true;
  const Size wanted = first_window_size({area.w, area.h}, frame);
  Size now;
  SDL_GetWindowSize(w.window, &now.width, &now.height);
  if (wanted == now) return true;
  SDL_SetWindowSize(w.window, wanted.width, wanted.height);
  SDL_SetWindowPosition(w.window, area.x + (area.w - wanted.width - frame.left - frame.right) / 2 + frame.left,
                        area.y + (area.h - wanted.height - frame.top - frame.bottom) / 2 + frame.top);
  return true;
}

// The desktop's own video drivers, as DISPLAY and WAYLAND_DISPLAY name them, or the one the person
// names in SDL_VIDEODRIVER. False without a desktop: SDL would take a driver that shows nothing.
bool choose_video_driver() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  if (set("SDL_VIDEODRIVER")) return true;
  std::string drivers;
  if (set("DISPLAY")) drivers = "x11";
  if (set("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  return !drivers.empty();
}

bool open_window(Window& w) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the monitor reads its signals itself
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  if (!choose_video_driver()) return SDL_SetError("no display"), false;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  const Size size = first_size(usual_frame);
  w.window = SDL_CreateWindow("Kabinet", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w.window) return false;
  w.opened_at = SDL_GetTicks64();
  w.renderer = SDL_CreateRenderer(w.window, -1,
                                  SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  if (!w.renderer) return false;
  w.canvas = new_texture(w.renderer, SDL_TEXTUREACCESS_STREAMING, {pixel_width, pixel_height}, SDL_ScaleModeNearest);
  w.pointer = new_texture(w.renderer, SDL_TEXTUREACCESS_STATIC, {pointer_width, pointer_height}, SDL_ScaleModeNearest);
  if (!w.canvas || !w.pointer) return false;
  name_running_program(w);
  uint32_t arrow[pointer_width * pointer_height];
  draw_pointer(arrow);
  SDL_UpdateTexture(w.pointer, nullptr, arrow, pointer_width * 4);
  SDL_SetTextureBlendMode(w.pointer, SDL_BLENDMODE_BLEND);
  SDL_StartTextInput();
  return true;
}

// The window goes at once; SDL itself stays, since the watching threads may still push to it.
void close_window(Window& w) {
  if (w.renderer) SDL_DestroyRenderer(w.renderer);  // and its textures with it
  if (w.window) SDL_DestroyWindow(w.window);
}

// ---- Input ----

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
    {SDL_SCANCODE_SCROLLLOCK, Physical_key::scroll_lock},
};

Key_press key_press(const SDL_Keysym& keysym, bool repeat) {
  Key_press press;
  const Uint16 mod = keysym.mod;
  press.shift = mod & KMOD_SHIFT;
  press.ctrl = mod & KMOD_CTRL;
  press.alt = mod & KMOD_LALT;
  press.alt_gr = mod & (KMOD_RALT | KMOD_MODE);
  press.num_lock = mod & KMOD_NUM;
  press.repeat = repeat;
  const SDL_Scancode code = keysym.scancode;
  const auto named = [&press](Physical_key key, int number = 0) {
    press.key = key;
    press.number = number;
    return press;
  };
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return named(Physical_key::letter, code - SDL_SCANCODE_A);
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
    return named(Physical_key::function, code - SDL_SCANCODE_F1 + 1);
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
    return named(Physical_key::keypad_digit, code - SDL_SCANCODE_KP_1 + 1);
  if (code == SDL_SCANCODE_KP_0) return named(Physical_key::keypad_digit, 0);
  for (const auto& [scancode, key] : named_scancodes)
    if (scancode == code) return named(key);
  return press;
}

void toggle_fullscreen(Window& w) {
  w.framed = true;
  const bool fullscreen = SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN;
  SDL_SetWindowFullscreen(w.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);  // back to the size it had
}

void key_down(Window& w, const SDL_KeyboardEvent& event) {
  const Window_action action = w.keys.press(key_press(event.keysym, event.repeat != 0));
  switch (action.kind) {
    case Window_action::Kind::key:
      platform::push_key(w.adapter, action.key);
      break;  // a full queue drops it
    case Window_action::Kind::ctrl_break:
      platform::press_break(w.adapter);
      break;
    case Window_action::Kind::toggle_fullscreen:
      toggle_fullscreen(w);
      break;
    case Window_action::Kind::none:
      break;
  }
}

void text_input(Window& w, const char* text) {
  std::vector<Key> typed;
  w.keys.text(text, typed);
  for (const Key& key : typed) platform::push_key(w.adapter, key);
}

// Returns whether the arrow moved, so that the frame must show it.
bool pointer_moved(Window& w, int x, int y) {
  const Pointer_place place = pointer_place(w.view, {x, y}, pointer_space_now(w.adapter));
  w.over_picture = place.over_picture;
  show_host_cursor(w);
  if (w.adapter.mouse.present.load() == 0) return false;
  const Pair before = platform::pointer_position(w.adapter.mouse);
  platform::move_pointer(w.adapter, place.position);
  return pointer_drawn(w.adapter) && !(platform::pointer_position(w.adapter.mouse) == before);
}

void button(Window& w, Uint8 which, bool down) {
  const uint32_t bit = which == SDL_BUTTON_LEFT     ? 1
                       : which == SDL_BUTTON_RIGHT  ? 2
                       : which == SDL_BUTTON_MIDDLE ? 4
                                                    : 0;
  if (bit == 0 || w.adapter.mouse.present.load() == 0) return;
  w.buttons = down ? w.buttons | bit : w.buttons & ~bit;
  platform::hold_buttons(w.adapter, w.buttons);
}

// The program put its pointer somewhere: the host's goes there too, while it is over the window.
void follow_placed_pointer(Window& w) {
  const uint32_t placed = w.adapter.mouse.placed.load();
  if (placed == w.placed_seen) return;
  w.placed_seen = placed;
  if (w.adapter.mouse.present.load() == 0 || SDL_GetMouseFocus() != w.window) return;
  const Point to = window_point(w.view, platform::pointer_position(w.adapter.mouse), pointer_space_now(w.adapter));
  SDL_WarpMouseInWindow(w.window, to.x, to.y);
}

// ---- The loop ----

enum class Next { go_on, present, end };

Next on_window_event(Window& w, const SDL_WindowEvent& event) {
  // A frame that comes later than this would undo a size the person has chosen.
  constexpr uint64_t frame_wait_ms = 2000;
  if (!w.framed) w.framed = fit_to_frame(w) || SDL_GetTicks64() - w.opened_at > frame_wait_ms;
  switch (event.event) {
    case SDL_WINDOWEVENT_LEAVE:
      w.over_picture = false;
      show_host_cursor(w);
      return Next::go_on;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      w.focused = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      return Next::present;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
      return Next::present;
    default:
      return Next::go_on;
  }
}

Next on_wake(Window& w, Sint32 code) {
  switch (code) {
    case video_changed:
      w.frame_pending.store(false);  // changes from here on get a frame of their own
      w.frame_pending.notify_one();
      if (w.adapter.sync.host_ended.load() != 0) {
        present(w);
        return Next::end;
      }
      follow_placed_pointer(w);
      show_host_cursor(w);
      name_running_program(w);
      return Next::present;
    case host_gone:
      // Ended without saying so (it crashed): the programs it started would wait for nobody.
      if (w.adapter.sync.host_ended.load() == 0) platform::power_off(w.adapter);
      return Next::end;
    default:
      platform::power_off(w.adapter);
      return Next::end;
  }
}

Next on_event(Window& w, const SDL_Event& event, Uint32 wake_type) {
  if (event.type == wake_type) return on_wake(w, event.user.code);
  switch (event.type) {
    case SDL_QUIT:
      platform::power_off(w.adapter);
      return Next::end;
    case SDL_WINDOWEVENT:
      return on_window_event(w, event.window);
    case SDL_KEYDOWN:
      key_down(w, event.key);
      return Next::go_on;
    case SDL_TEXTINPUT:
      text_input(w, event.text.text);
      return Next::go_on;
    case SDL_MOUSEMOTION:
      return pointer_moved(w, event.motion.x, event.motion.y) ? Next::present : Next::go_on;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      pointer_moved(w, event.button.x, event.button.y);
      button(w, event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
      return Next::go_on;
    case SDL_RENDER_TARGETS_RESET:
      w.prescaled_current = false;
      return Next::present;
    default:
      return Next::go_on;
  }
}

// Waits for the next event, or for the blink when something blinks where it can be seen; false
// when the blink came first.
bool next_event(const Window& w, SDL_Event& event) {
  const bool unseen = SDL_GetWindowFlags(w.window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN);
  const bool cursor = cursor_blinking(w);
  if (unseen || !(cursor || characters_blink(w.adapter.video))) return SDL_WaitEvent(&event) != 0;
  const uint64_t wait = milliseconds_to_next_blink(SDL_GetTicks64(), cursor);
  return SDL_WaitEventTimeout(&event, static_cast<int>(wait)) != 0;
}

int run(Window& w, Uint32 wake_type) {
  for (;;) {
    SDL_Event event;
    bool redraw = !next_event(w, event);
    if (!redraw) {
      // Everything that has come before one frame.
      do {
        const Next next = on_event(w, event, wake_type);
        if (next == Next::end) return 0;
        redraw = redraw || next == Next::present;
      } while (SDL_PollEvent(&event));
    }
    if (redraw) present(w);
  }
}

}  // namespace

int run_window(Adapter& adapter) {
  // Hang-up, terminate and interrupt are read by a thread of the monitor's own; blocked before
  // any thread starts, so that every thread inherits the mask.
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (int signal_number : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&ending, signal_number);
  pthread_sigmask(SIG_BLOCK, &ending, &previous);
  static Window w{adapter};  // lives on in the threads that watch for it
  if (!open_window(w)) {
    std::fprintf(stderr, "kabinet-monitor: cannot open a window: %s\n", SDL_GetError());
    close_window(w);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return no_window;
  }
  power_off_on_crash(adapter, nullptr);
  const Uint32 wake_type = SDL_RegisterEvents(1);
  const int signals_fd = signalfd(-1, &ending, SFD_CLOEXEC);
  const Parent parent = open_parent();
  // Read before host_ended is looked at, so that the host's last bump cannot slip by unseen.
  const uint32_t generation = adapter.video.generation.load();
  w.placed_seen = adapter.mouse.placed.load();
  std::thread(watch_video, std::ref(adapter), wake_type, std::ref(w.frame_pending), generation).detach();
  std::thread(watch_ends, parent.fd, signals_fd, wake_type).detach();

  adapter.mouse.present.store(platform::mouse_wanted() ? 1 : 0);
  present(w);
  platform::monitor_ready(adapter);
  if (parent.gone && adapter.sync.host_ended.load() == 0) platform::power_off(adapter);
  const int status = parent.gone || adapter.sync.host_ended.load() != 0 ? 0 : run(w, wake_type);
  close_window(w);
  // A run-time error report goes with the window: the text is kept where the program was started.
  if (adapter.sync.host_ended.load() != 0 && adapter.sync.host_status.load() != 0)
    std::fputs(last_screen_text(adapter).c_str(), stderr);
  return status;
}

}  // namespace kabinet::monitor
