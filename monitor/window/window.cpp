// The window back end: the machine in a window of its own on the person's desktop. It sleeps
// until the video changes, an event comes, something on the screen blinks or the program makes
// room for pasted keys, and presents the picture (present.cpp) no more often than the old adapter's
// 70 frames a second; its input is events.cpp's.
#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "monitor/shared/back_ends.h"
#include "monitor/shared/ending.h"
#include "monitor/shared/geometry.h"
#include "monitor/shared/picture.h"
#include "monitor/shared/watchers.h"
#include "monitor/window/events.h"
#include "monitor/window/present.h"
#include "monitor/window/screenshot.h"
#include "monitor/window/title.h"
#include "platform/machine.h"
#include "platform/wake.h"

namespace kabinet::monitor {
namespace {

// ---- What wakes the window besides the desktop's own events ----

// The codes of the one event type the monitor's threads push.
enum Wake : Sint32 { video_changed = 1, host_gone = 2, end_asked = 3, room_made = 4 };

bool push_wake(Uint32 type, Wake code) {
  SDL_Event event{};
  event.type = type;
  event.user.code = code;
  return SDL_PushEvent(&event) > 0;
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

// ---- The window ----

struct Window {
  Adapter& adapter;
  SDL_Window* window = nullptr;
  Presenter presenter{adapter};
  Window_input input{adapter};
  bool focused = false;  // the window has the keyboard
  bool framed = false;   // the first size has been fitted to the window manager's frame, or never will be
  uint64_t opened_at = 0;
  std::string title{};
  uint64_t notice_until = 0;             // while the title tells of a screenshot
  std::optional<Video_watcher> video{};  // before the loop runs, and stopped before the window goes
  std::optional<Room_watcher> room{};
};

void name_running_program(Window& w) {
  if (w.notice_until != 0) return;
  std::string title = running_program_title();
  if (title == w.title) return;
  w.title = std::move(title);
  SDL_SetWindowTitle(w.window, w.title.c_str());
}

// The cursor blinks while the window has the keyboard, as a terminal's does, and stays shown
// while it has not: a window left in the background costs nothing.
bool cursor_blinking(const Window& w) { return w.focused && cursor_blinks(w.adapter.video); }

void present(Window& w, bool everything) {
  Blink blink = blink_at(SDL_GetTicks64());
  blink.cursor_shown = blink.cursor_shown || !w.focused;
  w.presenter.present(w.window, blink, everything);
}

// ---- Opening ----

// The frame a window manager usually puts around a window, until the real one is known.
constexpr Frame usual_frame{32, 8, 8, 8};
// The smallest window: the 640x480 picture.
constexpr Size smallest{640, 480};

Size first_size(Frame frame) {
  SDL_Rect work_area{};
  if (SDL_GetDisplayUsableBounds(0, &work_area) != 0) return smallest;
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
  if (!choose_video_driver()) return SDL_SetError("no display"), false;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  // On X11 the window's surface is the X server's shared memory; SDL would otherwise put a
  // graphics card's texture behind it. A desktop without surfaces of its own keeps SDL's way.
  if (std::string(SDL_GetCurrentVideoDriver()) == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const Size size = first_size(usual_frame);
  w.window = SDL_CreateWindow("Kabinet", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w.window) return false;
  SDL_SetWindowMinimumSize(w.window, smallest.width, smallest.height);
  if (!SDL_GetWindowSurface(w.window)) return false;
  w.opened_at = SDL_GetTicks64();
  w.input.attach(w.window);
  name_running_program(w);
  SDL_StartTextInput();
  return true;
}

// The window goes at once; SDL itself stays, since the watching threads may still push to it.
void close_window(Window& w) {
  if (w.window) SDL_DestroyWindow(w.window);
}

// The picture the machine holds now saved in the pictures folder, and the title saying where for
// a while.
void take_screenshot(Window& w) {
  constexpr uint64_t notice_ms = 2000;
  const Saved_screenshot saved = save_screenshot(w.adapter.video, pictures_folder_of_environment(),
                                                 screenshot_stem(running_program_name(), std::time(nullptr)));
  std::string notice;
  if (saved.error.empty()) {
    notice = "Kabinet - saved " + saved.file.substr(saved.file.rfind('/') + 1);
  } else {
    std::fprintf(stderr, "kabinet-window: the screenshot was not saved: %s\n", saved.error.c_str());
    notice = "Kabinet - the screenshot was not saved";
  }
  SDL_SetWindowTitle(w.window, notice.c_str());
  w.title.clear();  // the program's name comes back after the notice
  w.notice_until = SDL_GetTicks64() + notice_ms;
}

void end_notice(Window& w) {
  w.notice_until = 0;
  name_running_program(w);
}

void toggle_fullscreen(Window& w) {
  w.framed = true;
  const bool fullscreen = SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN;
  SDL_SetWindowFullscreen(w.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);  // back to the size it had
}

// ---- The loop ----

// What an event asks of the picture: nothing, the changes, the whole window sent again, or the end.
enum class Next { go_on, present, send_all, end };

Next on_window_event(Window& w, const SDL_WindowEvent& event) {
  // A frame that comes later than this would undo a size the person has chosen.
  constexpr uint64_t frame_wait_ms = 2000;
  if (!w.framed) w.framed = fit_to_frame(w) || SDL_GetTicks64() - w.opened_at > frame_wait_ms;
  switch (event.event) {
    case SDL_WINDOWEVENT_LEAVE:
      w.input.pointer_left();
      return Next::go_on;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      w.focused = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      return Next::present;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      w.presenter.forget_surface();
      return Next::present;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
      return Next::send_all;
    default:
      return Next::go_on;
  }
}

Next on_wake(Window& w, Sint32 code) {
  switch (code) {
    case video_changed:
      w.video->taken();  // changes from here on get a frame of their own
      if (w.adapter.sync.host_ended.load() != 0) {
        present(w, false);
        return Next::end;
      }
      w.input.follow_program(w.presenter.view());
      name_running_program(w);
      return Next::present;
    case room_made:
      return Next::go_on;  // the loop feeds the queue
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
      switch (w.input.key_down(event.key)) {
        case Window_request::toggle_fullscreen:
          toggle_fullscreen(w);
          break;
        case Window_request::screenshot:
          take_screenshot(w);
          break;
        case Window_request::none:
          break;
      }
      return Next::go_on;
    case SDL_TEXTINPUT:
      w.input.text(event.text.text);
      return Next::go_on;
    case SDL_MOUSEMOTION:
      return w.input.pointer_moved(w.presenter.view(), {event.motion.x, event.motion.y}) ? Next::present : Next::go_on;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      w.input.button(w.presenter.view(), event.button);
      return Next::go_on;
    default:
      return Next::go_on;
  }
}

constexpr uint64_t never = std::numeric_limits<uint64_t>::max();
// The old adapter showed 70 frames a second; a program that draws without pause gets no more.
constexpr uint64_t frame_ms = 1000 / 70;

// When something blinks where it can be seen: the time of the next blink, else never.
uint64_t next_blink(const Window& w, uint64_t now) {
  const bool unseen = SDL_GetWindowFlags(w.window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN);
  const bool cursor = cursor_blinking(w);
  if (unseen || !(cursor || characters_blink(w.adapter.video))) return never;
  return now + milliseconds_to_next_blink(now, cursor);
}

int run(Window& w, Uint32 wake_type) {
  bool wanted = false, everything = false;  // a frame is due, and it sends the whole window
  uint64_t next_frame = 0;                  // the earliest time for it
  for (;;) {
    const uint64_t now = SDL_GetTicks64();
    const uint64_t blink = next_blink(w, now);
    uint64_t wake = blink;
    if (wanted) wake = std::min(wake, next_frame);
    if (w.notice_until != 0) wake = std::min(wake, w.notice_until);
    SDL_Event event;
    const bool came = wake == never ? SDL_WaitEvent(&event) != 0
                                    : SDL_WaitEventTimeout(&event, static_cast<int>(wake > now ? wake - now : 0)) != 0;
    if (came) {
      do {  // everything that has come, before one frame
        const Next next = on_event(w, event, wake_type);
        if (next == Next::end) return 0;
        wanted = wanted || next != Next::go_on;
        everything = everything || next == Next::send_all;
      } while (SDL_PollEvent(&event));
    }
    const uint64_t later = SDL_GetTicks64();
    if (w.notice_until != 0 && later >= w.notice_until) end_notice(w);
    wanted = wanted || later >= blink;
    w.input.feed_keys();
    if (w.input.keys_waiting()) w.room->want_room();
    if (wanted && later >= next_frame) {
      present(w, everything);
      wanted = everything = false;
      next_frame = later + frame_ms;
    }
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
  Window w{adapter};
  if (!open_window(w)) {
    std::fprintf(stderr, "kabinet-window: cannot open a window: %s\n", SDL_GetError());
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
  // A changed video generation becomes one event, and no other until the window has taken it: a
  // program that draws without pause costs the window one frame at a time.
  w.video.emplace(adapter, generation, std::chrono::milliseconds(0),
                  [wake_type] { return push_wake(wake_type, video_changed); });
  w.room.emplace(adapter, [wake_type] { push_wake(wake_type, room_made); });
  std::thread(watch_ends, parent.fd, signals_fd, wake_type).detach();

  adapter.mouse.present.store(platform::mouse_wanted() ? 1 : 0);
  present(w, true);
  platform::monitor_ready(adapter);
  if (parent.gone && adapter.sync.host_ended.load() == 0) platform::power_off(adapter);
  const int status = parent.gone || adapter.sync.host_ended.load() != 0 ? 0 : run(w, wake_type);
  w.video.reset();
  w.room.reset();
  close_window(w);
  return status;
}

}  // namespace kabinet::monitor
