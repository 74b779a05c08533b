// The connections that have not said hello yet, bounded in number: a crowd that never says hello
// costs the server a fixed number of descriptors, and the newest visitor always gets in.
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <optional>
#include <string>

#include "monitor/web/log.h"

namespace kabinet::monitor {

inline constexpr auto door_time = std::chrono::seconds(5);  // for a request, and for the hello after the upgrade
// Connections that have not said hello (a page's requests, an upgrade waiting for its hello);
// beyond these the oldest is shed, and their descriptors are counted apart from the seats'.
inline constexpr std::size_t door_bound = 256;

class Door;

// A connection that has not said hello: the door may shed it to let a newer one in.
class Guest {
 public:
  Guest(const Guest&) = delete;
  Guest& operator=(const Guest&) = delete;
  virtual void shed() = 0;  // closes the connection at once

 protected:
  explicit Guest(Door& door) : door_(door) {}
  ~Guest();
  Door& door() { return door_; }

 private:
  friend class Door;
  Door& door_;
  std::optional<std::list<Guest*>::iterator> place_;
};

// The guests in the order they came; a full door sheds the oldest for each newcomer, and says so
// at most once a minute.
class Door {
 public:
  void enter(Guest& guest) {
    if (waiting_.size() >= door_bound) {
      shed_oldest();
      if (const auto now = std::chrono::steady_clock::now(); now >= next_full_note_) {
        log(std::to_string(door_bound) + " connections have not said hello: the oldest are closed for new ones");
        next_full_note_ = now + std::chrono::minutes(1);
      }
    }
    guest.place_ = waiting_.insert(waiting_.end(), &guest);
  }

  void leave(Guest& guest) {
    if (!guest.place_) return;
    waiting_.erase(*guest.place_);
    guest.place_.reset();
  }

  // False when nobody waits.
  bool shed_oldest() {
    if (waiting_.empty()) return false;
    Guest& oldest = *waiting_.front();
    leave(oldest);
    oldest.shed();
    return true;
  }

 private:
  std::list<Guest*> waiting_;
  std::chrono::steady_clock::time_point next_full_note_;
};

inline Guest::~Guest() { door_.leave(*this); }

}  // namespace kabinet::monitor
