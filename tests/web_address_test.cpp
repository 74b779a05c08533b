// The Host and Origin a room answers to: its bound address, the machine's names when it listens on
// every address, and a public origin before them all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/web/address_policy.h"

namespace kabinet::monitor {
namespace {

using boost::asio::ip::make_address;
using boost::asio::ip::tcp;

const std::vector<std::string> machine = {"192.0.2.5", "[2001:db8::5]",     "127.0.0.1", "[::1]",
                                          "vm",        "vm.school.example", "localhost"};

TEST(Address_policy, HostsAndOriginsByWhereTheRoomListens) {
  struct Case {
    const char* listen;
    std::string public_origin;
    std::string to_open;
    std::vector<std::string> taken, refused;  // hosts; each with http:// as an origin too
  };
  const Case cases[] = {
      {"0.0.0.0",
       "",
       "http://192.0.2.5:8866",
       {"192.0.2.5:8866", "[2001:db8::5]:8866", "vm:8866", "vm.school.example:8866", "localhost:8866",
        "127.0.0.1:8866"},
       {"vm", "vm:8867", "kabinet.example.org:8866", "192.0.2.6:8866"}},
      {"::", "", "http://192.0.2.5:8866", {"vm.school.example:8866", "[2001:db8::5]:8866"}, {"evil.example:8866"}},
      {"0.0.0.0", "https://room.school.example", "https://room.school.example", {"vm:8866"}, {}},
      {"192.0.2.5", "", "http://192.0.2.5:8866", {"192.0.2.5:8866"}, {"vm:8866", "localhost:8866"}},
      {"127.0.0.1", "", "http://127.0.0.1:8866", {"127.0.0.1:8866", "localhost:8866"}, {"vm:8866"}},
  };
  for (const Case& c : cases) {
    const tcp::endpoint bound(make_address(c.listen), 8866);
    const Address_policy policy(c.public_origin, bound,
                                bound.address().is_unspecified() ? machine : std::vector<std::string>{});
    EXPECT_EQ(policy.origin_to_open(), c.to_open) << c.listen;
    for (const std::string& host : c.taken) {
      EXPECT_TRUE(policy.host_allowed(host)) << c.listen << " " << host;
      EXPECT_TRUE(policy.origin_allowed("http://" + host)) << c.listen << " " << host;
    }
    for (const std::string& host : c.refused) {
      EXPECT_FALSE(policy.host_allowed(host)) << c.listen << " " << host;
      EXPECT_FALSE(policy.origin_allowed("http://" + host)) << c.listen << " " << host;
    }
  }
}

}  // namespace
}  // namespace kabinet::monitor
