// The Host and Origin a page's request may carry: the room's own address (and localhost's when it
// listens on the loopback) and, behind a reverse proxy, the public one. Listening on every address
// (0.0.0.0 or ::), the room is reached by the machine's names and its interfaces' addresses too.
// A page of another site, or a name that only points at the room (a rebound DNS name), gets no
// seat.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kabinet::monitor {

// The machine's own names for itself, as a browser's Host header spells them without the port:
// its host name and fully qualified name, its interfaces' addresses (an IPv6 one in brackets, none
// that is only the link's) and localhost. The interfaces' addresses that are no loopback come
// first, IPv4 before IPv6, so that the first is one a computer beside it can open.
std::vector<std::string> machine_hosts();

class Address_policy {
 public:
  // machine_hosts is taken only when bound is an unspecified address.
  Address_policy(const std::string& public_origin, const boost::asio::ip::tcp::endpoint& bound,
                 const std::vector<std::string>& machine_hosts);

  const std::string& origin_to_open() const { return origins_.front(); }  // the public one first
  bool host_allowed(std::string_view host) const;
  bool origin_allowed(std::string_view origin) const;

 private:
  std::vector<std::string> hosts_, origins_;
};

}  // namespace kabinet::monitor
