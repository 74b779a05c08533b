// The room: every seat, its program's setup, the token and the addresses it answers to, on the I/O
// thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "monitor/web/address_policy.h"
#include "monitor/web/options.h"
#include "monitor/web/seat.h"
#include "platform/process.h"

namespace kabinet::monitor {

class Room {
 public:
  Room(boost::asio::io_context& io, const Options& options, const boost::asio::ip::tcp::endpoint& bound,
       const Token& token, platform::Group_watch watch);

  const Token& token() const { return token_; }
  // A hello must bring this one from now on; the seats open keep going.
  void change_token(const Token& token) { token_ = token; }
  const Address_policy& addresses() const { return addresses_; }
  std::string address_to_open() const;  // with the token, for the tabs that are to get a seat

  // A new seat for a page, or null with the close code that says why not.
  std::shared_ptr<Seat> new_seat(int& refusal);
  std::shared_ptr<Seat> seat_of(const Seat_key& key);
  void stop();

 private:
  void watch_idle(const std::shared_ptr<Seat>& seat, const std::shared_ptr<boost::asio::steady_timer>& timer);
  void stop_soon();
  std::shared_ptr<Screen_watch> screen_watch();

  boost::asio::io_context& io_;
  Options options_;
  Seat_setup setup_;
  Token token_;
  Address_policy addresses_;
  std::vector<std::shared_ptr<Screen_watch>> watches_;  // each shared by the seats it watches
  std::map<int, std::shared_ptr<Seat>> seats_;
  int next_number_ = 1;
  platform::Group_watch watch_;
  bool stopping_ = false;
  boost::asio::steady_timer stop_timer_;
};

}  // namespace kabinet::monitor
