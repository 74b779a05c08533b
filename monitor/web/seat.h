// A seat of the web monitor: a machine of its own with the real clock, the room's program started
// in it, and the page of one browser tab showing it. A screen watch, shared with other seats, sleeps
// on the video generation and, while the page has taken the last message, sends it what changed; a
// room watcher feeds a paste's keys into the queue as the program takes them; everything else
// happens on the server's one I/O thread.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/shared/desktop_keys.h"
#include "monitor/shared/key_backlog.h"
#include "monitor/shared/watchers.h"
#include "monitor/web/frames.h"
#include "monitor/web/screen_watch.h"
#include "platform/machine.h"

namespace kabinet::monitor {

struct Seat_setup {
  std::string program_path;            // found before the change of folder
  std::vector<std::string> arguments;  // its argument vector, its name first
  std::string folder;                  // every seat's working folder
  bool folder_chosen = false;          // named by --dir: it wins over the folder the settings name
};

class Seat : public std::enable_shared_from_this<Seat> {
 public:
  // The page's side, as the seat sees it.
  struct Page {
    std::function<void(std::string)> send;             // one message; the seat waits for written()
    std::function<void(int code, std::string)> close;  // the seat is over for this page
  };

  // A new machine, its program not yet started.
  Seat(boost::asio::io_context& io, int number);
  ~Seat();
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;

  // The program started in its own process group, its screen watched by the watch from now on: 0,
  // or the errno of the failed start.
  int start(const Seat_setup& setup, std::shared_ptr<Screen_watch> watch);

  int number() const { return number_; }
  pid_t program() const { return program_; }
  const Seat_key& key() const { return key_; }
  bool has_page() const { return page_.send != nullptr; }
  // Why the seat ended (its program's status, or why it was switched off), once it has.
  const std::string& ending() const { return close_reason_; }

  // The page that shows the seat from now on; it is sent the whole screen.
  void attach(Page page);
  // The page's connection was lost without a word: the seat waits for it to come back.
  void detach();
  // The last message sent has been written.
  void written();

  // What the page typed and pointed at.
  void take(const Browser_message& message);
  std::chrono::steady_clock::time_point last_input() const { return last_input_; }

  // Switches the machine off: its programs end in order, those still there a second later are
  // killed. The seat ends when its program has been reaped.
  void power_off(int code, std::string reason);

  // What the seat waits for next, for its screen watch: a word, a time, or (neither) the I/O thread.
  struct Wait {
    platform::Word_seen word{};
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max();
  };
  // On the watch's thread: the page is sent what changed, if it may be now.
  Wait look(std::chrono::steady_clock::time_point now);

  // Called once the program has ended and nothing of its group is left; the seat can go.
  std::function<void()> on_end;

 private:
  void watch_program();
  void program_ended(int status);
  void deliver(uint64_t attach, std::string message);
  // The keys into the machine, wiped from here; the page's bell for any the backlog dropped.
  void type(std::vector<Key>& keys, Key_backlog::Arrival arrival);
  void feed_backlog();
  void look_again();

  boost::asio::io_context& io_;
  const int number_;
  Seat_key key_{};
  platform::Machine machine_;
  pid_t program_ = -1;
  pid_t group_ = 0;  // the program's group as a signal's target, kept while it is ended in order
  boost::asio::posix::stream_descriptor ended_;  // the program's pidfd
  boost::asio::steady_timer kill_timer_;
  Page page_;
  int close_code_ = wire::program_ended;
  std::string close_reason_;
  bool powered_off_ = false;
  Desktop_keys keys_;
  platform::Pair pointer_offset_{};  // from the browser's pointer to the machine's, once the program placed it
  uint32_t placed_seen_ = 0;
  std::chrono::steady_clock::time_point last_input_;

  // Shared with the watch's thread.
  std::mutex mutex_;
  bool attached_ = false, writing_ = false, forget_ = false;
  bool waiting_for_page_ = false;  // a change waits for a page or for the write to end
  bool ring_ = false;              // a key was dropped: the next message rings the page's bell
  uint64_t attach_ = 0;            // counts the pages attached; written on the I/O thread only
  Key_backlog backlog_;
  Room_watcher room_;  // stopped before the machine is unmapped
  std::shared_ptr<Screen_watch> watch_;

  // The watch's thread's own.
  Shown_screen shown_;
  uint32_t looked_at_ = 0;  // the generation last compared with the page
  uint32_t bells_seen_ = 0;
  std::chrono::steady_clock::time_point sent_at_;
  bool drawing_ = false;        // a change waits for the program to end what it draws in one go
  uint32_t drawing_waits_ = 0;  // the program's waits when the change was seen
  std::chrono::steady_clock::time_point drawing_until_;
};

}  // namespace kabinet::monitor
