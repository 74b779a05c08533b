// A seat's group is watched from its start to its end, so that the seats end with the server
// however the server ends.
#include "monitor/web/room.h"

#include <sodium.h>

#include <boost/asio/post.hpp>
#include <boost/beast/core/error.hpp>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "monitor/web/log.h"
#include "monitor/web/token.h"

namespace kabinet::monitor {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;

}  // namespace

// Finds the program and the folder once for all seats, and ends the process with status 70 when
// either cannot be used, before a seat exists.
Room::Room(net::io_context& io, const Options& options, const net::ip::tcp::endpoint& bound,
           platform::Group_watch watch)
    : io_(io),
      options_(options),
      token_(random_token()),
      addresses_(options.public_origin, bound),
      watch_(watch),
      stop_timer_(io) {
  int error = 0;
  setup_.program_path = platform::find_program(options.program[0], error);
  if (setup_.program_path.empty()) {
    log(std::string("cannot start ") + options.program[0] + ": " + std::strerror(error));
    std::exit(70);
  }
  for (char* const* argument = options.program; *argument; ++argument) setup_.arguments.emplace_back(*argument);
  std::error_code folder_error;
  // Made absolute, with links resolved; the error variable keeps a missing folder from throwing.
  setup_.folder = std::filesystem::canonical(options.folder, folder_error).string();
  if (folder_error || !std::filesystem::is_directory(setup_.folder)) {
    log("cannot run the program in " + options.folder + ": " +
        (folder_error ? folder_error.message() : "not a folder"));
    std::exit(70);
  }
  setup_.folder_chosen = options.folder_given;
}

std::string Room::address_to_open() const {
  // Two digits a byte, and one place for the zero that sodium_bin2hex writes at the end. The token
  // follows the "#" because browsers do not send that part in a request.
  char digits[wire::token_digits + 1];
  sodium_bin2hex(digits, sizeof digits, token_.data(), token_.size());
  return addresses_.origin_to_open() + "/#" + digits;
}

// Null when no seat can be had, and only then is refusal set.
std::shared_ptr<Seat> Room::new_seat(int& refusal) {
  if (stopping_) {
    refusal = wire::stopping;
    return nullptr;
  }
  if (static_cast<int>(seats_.size()) >= options_.seats) {
    refusal = wire::room_full;
    return nullptr;
  }
  // Taken before the start, so a seat that fails to start uses up its number and no two seats in
  // the log share one.
  const int number = next_number_++;
  auto seat = std::make_shared<Seat>(io_, number);
  if (const int error = seat->start(setup_, screen_watch()); error != 0) {
    log("seat " + std::to_string(number) + " cannot start " + setup_.arguments[0] + ": " + std::strerror(error));
    refusal = wire::seat_not_started;
    return nullptr;
  }
  platform::watch_group(watch_, seat->program());
  seats_[number] = seat;
  log("seat " + std::to_string(number) + " opened: process " + std::to_string(seat->program()));
  // Takes the seat out of the room. The group is captured by value, so unwatching does not need
  // the seat, and a second call finds no entry and changes nothing more.
  seat->on_end = [this, number, group = seat->program()] {
    platform::unwatch_group(watch_, group);
    const auto found = seats_.find(number);
    if (found == seats_.end()) return;
    log("seat " + std::to_string(number) + " closed: " + found->second->ending());
    // Dropped on its own turn: the seat's handlers may still be on the stack.
    net::post(io_, [seat = found->second] {});
    // The posted handler holds its own pointer by now, so erasing does not destroy the seat yet.
    seats_.erase(found);
    if (stopping_ && seats_.empty()) stop_soon();
  };
  watch_idle(seat, std::make_shared<net::steady_timer>(io_));
  return seat;
}

// A watch with room for one more seat; a new one when each is full.
std::shared_ptr<Screen_watch> Room::screen_watch() {
  // Places left by closed seats are filled before another watch is made.
  for (const auto& watch : watches_)
    if (watch->seats() < Screen_watch::capacity) return watch;
  return watches_.emplace_back(std::make_shared<Screen_watch>());
}

// Nobody typed or pointed for the idle time: the seat is powered off.
void Room::watch_idle(const std::shared_ptr<Seat>& seat, const std::shared_ptr<net::steady_timer>& timer) {
  // Counted from the last input, not from now. With 60 minutes idle and a key at minute 50, the
  // timer wakes at 60, finds the time not yet over and is set again for 110.
  timer->expires_at(seat->last_input() + options_.idle);
  // The weak pointer lets a closed seat go while the wait is still pending; the handler holds the
  // timer, which nothing else owns.
  timer->async_wait([this, weak = std::weak_ptr<Seat>(seat), timer](beast::error_code error) {
    const auto seat = weak.lock();
    if (error || !seat) return;
    if (std::chrono::steady_clock::now() >= seat->last_input() + options_.idle)
      return seat->power_off(wire::idle, "nobody typed for the idle time");
    watch_idle(seat, timer);
  });
}

std::shared_ptr<Seat> Room::seat_of(const Seat_key& key) {
  for (auto& [number, seat] : seats_)
    if (same_secret(key, seat->key())) return seat;
  return nullptr;
}

// The pages' close frames go out before the server ends.
void Room::stop_soon() {
  stop_timer_.expires_after(std::chrono::milliseconds(200));
  stop_timer_.async_wait([this](beast::error_code) { io_.stop(); });
}

void Room::stop() {
  // Set first: new_seat() refuses from here on, and the on_end of the last seat sees that it has
  // to end the server.
  stopping_ = true;
  // Without seats no on_end will come, so the end is started here.
  if (seats_.empty()) return stop_soon();
  for (auto& [number, seat] : seats_) seat->power_off(wire::stopping, "the server is stopping");
}

}  // namespace kabinet::monitor
