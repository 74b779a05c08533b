// A proxy may pass the public host with or without its port ($host or $http_host): both are taken.
#include "monitor/web/address_policy.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace kabinet::monitor {
namespace {

// Gathers the names under which the room can be reached and checks a request's Host and Origin
// against them by exact comparison. machine_hosts() asks the interfaces and the resolver; the
// Address_policy constructor turns those names, the bound address and the public origin into two
// lists, which host_allowed and origin_allowed then only search. Order matters: add_once keeps the
// first of equal entries and drops empty ones, and origin_to_open hands out the front of the
// origins.
void add_once(std::vector<std::string>& list, std::string entry) {
  if (!entry.empty() && std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(std::move(entry));
}

// The interfaces' addresses, those a neighbour can reach first (IPv4, then IPv6), the loopback's last.
std::vector<std::string> interface_hosts() {
  std::vector<std::string> reachable_v4, reachable_v6, loopback;
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return {};
  for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (entry->ifa_addr->sa_family == AF_INET) {
      const in_addr& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
      inet_ntop(AF_INET, &address, text, sizeof text);
      add_once((ntohl(address.s_addr) >> 24) == 127 ? loopback : reachable_v4, text);
    } else if (entry->ifa_addr->sa_family == AF_INET6) {
      const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
      if (IN6_IS_ADDR_LINKLOCAL(&address)) continue;  // a browser would need the interface's zone
      inet_ntop(AF_INET6, &address, text, sizeof text);
      add_once(IN6_IS_ADDR_LOOPBACK(&address) ? loopback : reachable_v6, "[" + std::string(text) + "]");
    }
  }
  freeifaddrs(interfaces);
  for (auto& host : reachable_v6) add_once(reachable_v4, host);
  for (auto& host : loopback) add_once(reachable_v4, host);
  return reachable_v4;
}

}  // namespace

std::vector<std::string> machine_hosts() {
  std::vector<std::string> hosts = interface_hosts();
  char name[HOST_NAME_MAX + 1] = {};
  // One byte less than the buffer is offered, so a name cut short still ends in a zero.
  if (gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') {
    add_once(hosts, name);
    addrinfo wanted{};
    wanted.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &wanted, &found) == 0) {
      // getaddrinfo puts the canonical name in the first result only.
      if (found->ai_canonname) add_once(hosts, found->ai_canonname);
      freeaddrinfo(found);
    }
  }
  add_once(hosts, "localhost");
  return hosts;
}

Address_policy::Address_policy(const std::string& public_origin, const boost::asio::ip::tcp::endpoint& bound,
                               const std::vector<std::string>& machine_hosts) {
  const std::string port = std::to_string(bound.port());
  const auto add = [&](const std::string& host) {
    add_once(hosts_, host + ":" + port);
    add_once(origins_, "http://" + host + ":" + port);
  };
  if (!public_origin.empty()) {
    origins_.push_back(public_origin);
    const std::string host = public_origin.substr(public_origin.find("//") + 2);
    hosts_.push_back(host);
    const std::size_t colon = host.rfind(':');
    // For example.org:8443 both that and example.org are taken. A bare [::1] has its last colon
    // inside the brackets and must stay whole, while [::1]:8443 is cut to [::1].
    if (colon != std::string::npos && host.back() != ']') hosts_.push_back(host.substr(0, colon));  // a proxy's $host
  }
  if (bound.address().is_unspecified())
    for (const std::string& host : machine_hosts) add(host);
  add(bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string());
  if (bound.address().is_loopback()) add("localhost");
}

bool Address_policy::host_allowed(std::string_view host) const {
  return std::find(hosts_.begin(), hosts_.end(), host) != hosts_.end();
}

bool Address_policy::origin_allowed(std::string_view origin) const {
  return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

}  // namespace kabinet::monitor
