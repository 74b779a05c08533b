// A proxy may pass the public host with or without its port ($host or $http_host): both are taken.
#include "monitor/web/address_policy.h"

#include <algorithm>

namespace kabinet::monitor {

Address_policy::Address_policy(const std::string& public_origin, const boost::asio::ip::tcp::endpoint& bound) {
  const std::string port = std::to_string(bound.port());
  const std::string literal =
      bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
  if (!public_origin.empty()) {
    origins_.push_back(public_origin);
    const std::string host = public_origin.substr(public_origin.find("//") + 2);
    hosts_.push_back(host);
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.back() != ']') hosts_.push_back(host.substr(0, colon));  // a proxy's $host
  }
  hosts_.push_back(literal + ":" + port);
  origins_.push_back("http://" + literal + ":" + port);
  if (bound.address().is_loopback()) {
    hosts_.push_back("localhost:" + port);
    origins_.push_back("http://localhost:" + port);
  }
}

bool Address_policy::host_allowed(std::string_view host) const {
  return std::find(hosts_.begin(), hosts_.end(), host) != hosts_.end();
}

bool Address_policy::origin_allowed(std::string_view origin) const {
  return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

}  // namespace kabinet::monitor
