// A seat: its machine, its program's life and its page.
#include "monitor/web/seat.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <cstring>
#include <utility>

#include "monitor/shared/geometry.h"
#include "monitor/shared/text_keys.h"
#include "monitor/shared/wipe.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/process.h"
#include "platform/wake.h"

namespace kabinet::monitor {
namespace {

constexpr auto frame_time = std::chrono::microseconds(1'000'000 / 70);  // the old adapter's frame
// How long a change waits for the program still drawing to wait again, so that what it draws in
// one go (banner's ten bands of a step) goes as one message.
constexpr auto drawing_bound = std::chrono::milliseconds(2);
// A paste makes a key at most of each of its bytes: the longest a page may send fits in the backlog.
static_assert(wire::paste_bound <= Key_backlog::capacity);

// The page's canvas, one pixel a point, as the window geometry sees a view of it.
const View canvas_view{{pixel_width, pixel_height}, {pixel_width, pixel_height}, {0, 0, pixel_width, pixel_height}};

}  // namespace

Seat::Seat(boost::asio::io_context& io, int number)
    : io_(io),
      number_(number),
      machine_(platform::create_machine(false)),
      ended_(io),
      kill_timer_(io),
      room_(*machine_.adapter, [this] { feed_backlog(); }) {
  if (getrandom(key_.data(), key_.size(), 0) != static_cast<ssize_t>(key_.size()))
    platform::fail(std::string("cannot make a seat's key: ") + std::strerror(errno));
  machine_.adapter->mouse.present.store(platform::mouse_wanted() ? 1 : 0);
  last_input_ = std::chrono::steady_clock::now();
}

Seat::~Seat() {
  if (watch_) watch_->remove(*this);
  room_.stop();
  munmap(machine_.adapter, sizeof(Adapter));
  close(machine_.fd);
}

int Seat::start(const Seat_setup& setup, std::shared_ptr<Screen_watch> watch) {
  platform::Process_start start;
  start.path = setup.program_path;
  start.arguments = setup.arguments;
  start.folder = setup.folder;
  start.kept = machine_.fd;
  start.input_from_null = true;
  start.ends_with_parent = true;
  start.own_process_group = true;
  std::vector<std::string> settings = {std::string(platform::adapter_fd_variable) + "=" + std::to_string(machine_.fd)};
  if (setup.folder_chosen) settings.push_back(std::string(platform::files_folder_variable) + "=" + setup.folder);
  start.environment = platform::environment_with(settings);
  const platform::Started started = platform::start_process(start);
  if (started.pid < 0) return started.error;
  program_ = started.pid;
  const int pidfd = platform::open_pidfd(program_);
  if (pidfd < 0) {
    const int error = errno;
    kill(-program_, SIGKILL);
    waitpid(program_, nullptr, 0);
    program_ = -1;
    return error;
  }
  ended_.assign(pidfd);
  watch_program();
  Adapter& adapter = *machine_.adapter;
  looked_at_ = adapter.video.generation.load() - 1;
  bells_seen_ = adapter.video.bells.load();
  sent_at_ = std::chrono::steady_clock::now() - frame_time;
  watch_ = std::move(watch);
  watch_->add(*this);
  return 0;
}

void Seat::watch_program() {
  ended_.async_wait(boost::asio::posix::stream_descriptor::wait_read, [self = shared_from_this()](auto error) {
    if (error) return;
    int status = 0;
    if (waitpid(self->program_, &status, WNOHANG) <= 0) return self->watch_program();
    self->program_ended(status);
  });
}

// What the program leaves in its group goes with it, and the page is told how it ended.
void Seat::program_ended(int status) {
  kill(-program_, SIGKILL);
  kill_timer_.cancel();
  ended_.close();
  if (!powered_off_) {
    close_code_ = wire::program_ended;
    close_reason_ = WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                      : "signal " + std::to_string(WTERMSIG(status));
  }
  const Page page = std::exchange(page_, {});
  if (page.close) page.close(close_code_, close_reason_);
  if (on_end) on_end();
}

void Seat::attach(Page page) {
  page_ = std::move(page);
  std::string greeting(1, static_cast<char>(wire::Server_record::seat));
  greeting.append(reinterpret_cast<const char*>(key_.data()), key_.size());
  {
    std::lock_guard lock(mutex_);
    ++attach_;  // what the watch built before is not this page's
    attached_ = true;
    writing_ = true;  // the greeting first
    forget_ = true;
  }
  page_.send(std::move(greeting));
  watch_->wake();
}

void Seat::detach() {
  page_ = {};
  std::lock_guard lock(mutex_);
  attached_ = false;
  writing_ = false;
}

void Seat::written() {
  bool wanted;
  {
    std::lock_guard lock(mutex_);
    writing_ = false;
    wanted = waiting_for_page_;
  }
  if (wanted) watch_->wake();
}

// A change of the screen as the program's own: the watch, asleep on the screen or about to look,
// sees it.
void Seat::look_again() { platform::video_changed(*machine_.adapter); }

void Seat::power_off(int code, std::string reason) {
  if (powered_off_ || program_ < 0) return;
  powered_off_ = true;
  close_code_ = code;
  close_reason_ = std::move(reason);
  platform::power_off(*machine_.adapter);
  group_ = -program_;
  platform::end_in_order({&group_, 1}, [this](std::chrono::steady_clock::time_point deadline, auto kill_group) {
    kill_timer_.expires_at(deadline);
    kill_timer_.async_wait([self = shared_from_this(), kill_group](auto error) {
      if (!error && self->program_ > 0) kill_group();
    });
  });
}

void Seat::type(std::vector<Key>& keys, Key_backlog::Arrival arrival) {
  bool dropped;
  {
    std::lock_guard lock(mutex_);
    dropped = backlog_.type(*machine_.adapter, keys, arrival);
    ring_ = ring_ || dropped;
    if (!backlog_.empty()) room_.want_room();  // the rest as the program takes them
  }
  wipe(keys);
  if (dropped) look_again();  // the next message rings
}

// On the room watcher's thread, once the program has taken a key from the full queue.
void Seat::feed_backlog() {
  std::lock_guard lock(mutex_);
  backlog_.feed(*machine_.adapter);
  if (!backlog_.empty()) room_.want_room();
}

void Seat::take(const Browser_message& message) {
  using Kind = Browser_message::Kind;
  Adapter& adapter = *machine_.adapter;
  last_input_ = std::chrono::steady_clock::now();
  std::vector<Key> keys;
  switch (message.kind) {
    case Kind::press: {
      const Key_action action = keys_.press(message.press);
      if (action.kind == Key_action::Kind::key) {
        keys.push_back(action.key);
        type(keys, Key_backlog::Arrival::typed);
      }
      if (action.kind == Key_action::Kind::ctrl_break) {
        {
          std::lock_guard lock(mutex_);
          backlog_.clear();  // the program discards the keys waiting, and these wait for it too
        }
        platform::press_break(adapter);
      }
      return;
    }
    case Kind::text:
      keys_.text(message.text, keys);
      return type(keys, Key_backlog::Arrival::typed);
    case Kind::paste:
      keys_of_text(message.text, Controls::as_keys, keys);
      return type(keys, Key_backlog::Arrival::held_back);
    case Kind::mouse: {
      if (adapter.mouse.present.load() == 0) return;
      const uint32_t mode = adapter.video.mode == graphics_mode ? graphics_mode : text_mode;
      const platform::Pair browser =
          pointer_place(canvas_view, {message.pixel.low, message.pixel.high}, platform::pointer_space(mode)).position;
      // The program put the pointer somewhere: it stays there, and the browser's moves move it from there.
      const uint32_t placed = adapter.mouse.placed.load();
      if (placed != placed_seen_) {
        placed_seen_ = placed;
        const platform::Pair at = platform::pointer_position(adapter.mouse);
        pointer_offset_ = {at.low - browser.low, at.high - browser.high};
      }
      const platform::Pair wanted{browser.low + pointer_offset_.low, browser.high + pointer_offset_.high};
      const platform::Pair kept = platform::within_limits(adapter.mouse, wanted);
      // At a limit the pointer stays, as a hand's mouse at the edge of the desk.
      pointer_offset_ = {pointer_offset_.low - (wanted.low - kept.low),
                         pointer_offset_.high - (wanted.high - kept.high)};
      const uint32_t was = adapter.mouse.position.load();
      platform::move_pointer(adapter, kept);
      platform::hold_buttons(adapter, message.buttons);
      if (adapter.mouse.position.load() != was) look_again();  // the page's arrow follows
      return;
    }
    case Kind::hello:
    case Kind::resume:
      return;
  }
}

// A message the watch built for the attach it names: a page attached since was greeted
// and is sent the whole screen, so this one is not its own and is dropped.
void Seat::deliver(uint64_t attach, std::string message) {
  if (attach != attach_) return;
  if (page_.send)
    page_.send(std::move(message));
  else
    written();  // the page went meanwhile
}

// On the screen watch's thread: the screen's changes to the page, one message at a time, at most
// one a frame. While the page writes the last message the seat sleeps on the screen, not on the
// write; a change that finds the write still going, or no page, waits for the I/O thread.
Seat::Wait Seat::look(std::chrono::steady_clock::time_point now) {
  Adapter& adapter = *machine_.adapter;
  const uint32_t generation = adapter.video.generation.load();
  {
    std::lock_guard lock(mutex_);
    if (generation == looked_at_ && !forget_ && !ring_) {
      drawing_ = false;
      return {platform::video_word(adapter, looked_at_)};
    }
    waiting_for_page_ = !attached_ || writing_;
    if (waiting_for_page_) return {};
  }
  // The program woke the watch with its first change: what it draws in one go goes with it, until
  // its next wait (for the clock, a key) ends the drawing.
  if (!drawing_) {
    drawing_ = true;
    drawing_waits_ = adapter.sync.wait_count.load();
    drawing_until_ = now + drawing_bound;
  }
  if (now < drawing_until_ && adapter.sync.wait_kind.load() == running &&
      adapter.sync.wait_count.load() == drawing_waits_)
    return {platform::program_wait_word(adapter, drawing_waits_), drawing_until_};
  // Changes that come within a frame of the last message wait for the next frame, and go with it.
  if (now < sent_at_ + frame_time) return {{}, sent_at_ + frame_time};
  drawing_ = false;
  bool ring;
  uint64_t attach;
  {
    std::lock_guard lock(mutex_);
    if (forget_) shown_.forget();
    forget_ = false;
    ring = ring_;
    attach = attach_;
  }
  looked_at_ = adapter.video.generation.load();
  std::string message;
  shown_.append_changes(adapter, message);
  const uint32_t bells = adapter.video.bells.load();
  if (bells != bells_seen_ || ring) message.push_back(static_cast<char>(wire::Server_record::bell));
  bells_seen_ = bells;
  if (message.empty()) return {platform::video_word(adapter, looked_at_)};
  {
    std::lock_guard lock(mutex_);
    if (attach != attach_ || !attached_) return {{}, now};  // another page, or none: it is sent the whole screen
    if (ring) ring_ = false;
    writing_ = true;
  }
  sent_at_ = std::chrono::steady_clock::now();
  boost::asio::post(io_, [self = weak_from_this(), attach, message = std::move(message)]() mutable {
    if (const auto seat = self.lock()) seat->deliver(attach, std::move(message));
  });
  return {platform::video_word(adapter, looked_at_)};
}

}  // namespace kabinet::monitor
