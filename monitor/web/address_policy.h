// The Host and Origin a page's request may carry: the room's own address (and localhost's when it
// listens on the loopback) and, behind a reverse proxy, the public one. A page of another site,
// or a name that only points at the room (a rebound DNS name), gets no seat.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kabinet::monitor {

class Address_policy {
 public:
  Address_policy(const std::string& public_origin, const boost::asio::ip::tcp::endpoint& bound);

  const std::string& origin_to_open() const { return origins_.front(); }  // the public one first
  bool host_allowed(std::string_view host) const;
  bool origin_allowed(std::string_view origin) const;

 private:
  std::vector<std::string> hosts_, origins_;
};

}  // namespace kabinet::monitor
