// Each option's value is checked where it is read: a room never starts on a command line it would
// take otherwise than written.
#include "monitor/web/options.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/command_line.h"
#include "platform/process.h"

namespace kabinet::monitor {
namespace {

constexpr char usage_text[] =
    "usage: kabinet-monitor web [--listen ADDRESS:PORT] [--seats N] [--dir DIR] [--public-origin URL]\n"
    "                           [--idle-minutes M] -- PROGRAM [ARGS...]\n"
    "  every browser tab that opens the address printed gets a machine of its own, PROGRAM started\n"
    "  in it in DIR (default: here; a DIR given is where the shell keeps its files, whatever folder\n"
    "  its settings name); defaults 127.0.0.1:8866 (port 0: a free one), 30 seats, 60\n"
    "  minutes (a fraction of one too); behind a reverse proxy, --public-origin names the address the\n"
    "  browsers use\n";

[[noreturn]] void usage() { std::exit(platform::usage_fault(usage_text)); }

// The number when the whole text is one within low and high, both included. "80x" is refused
// because reading stops before the x, and so are an empty text and "+80", as from_chars takes no
// plus sign.
std::optional<int> whole_number(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

Options read_options(int argc, char** argv) {
  if (const std::optional<int> status = platform::answer_help_or_version(argc, argv, "kabinet-web", usage_text))
    std::exit(*status);
  Options options;
  // The numbers index the table below, so both must keep the same order.
  enum { listen, seats, dir, public_origin, idle_minutes };
  constexpr platform::Command_option known[] = {
      {"listen", true}, {"seats", true}, {"dir", true}, {"public-origin", true}, {"idle-minutes", true}};
  const auto end = platform::read_command_options(argc, argv, known, [&](std::size_t option, const char* text) {
    const std::string_view value = text;
    switch (option) {
      case listen: {
        // The last colon splits, so an address with colons of its own stays whole: "[::1]:80"
        // gives "[::1]" and 80.
        const std::size_t colon = value.rfind(':');
        const auto port =
            colon == std::string_view::npos ? std::nullopt : whole_number(value.substr(colon + 1), 0, 65535);
        // A colon in first place would leave the address empty.
        if (!port || colon == 0) return false;
        options.address = value.substr(0, colon);
        options.port = static_cast<unsigned short>(*port);
        return true;
      }
      case seats: {
        // Room watches the group of each seat, so there can be no more seats than groups the watch
        // takes.
        const auto number = whole_number(value, 1, platform::max_watched_groups);
        if (number) options.seats = *number;
        return number.has_value();
      }
      case dir:
        options.folder = value;
        options.folder_given = true;
        return true;
      case public_origin:
        options.public_origin = value;
        while (!options.public_origin.empty() && options.public_origin.back() == '/') options.public_origin.pop_back();
        return options.public_origin.starts_with("http://") || options.public_origin.starts_with("https://");
      default: {
        const std::optional<double> minutes = platform::positive_amount(value);
        if (!minutes) return false;
        // Minutes to milliseconds: 0.5 gives 30000.
        options.idle = std::chrono::milliseconds(static_cast<int64_t>(*minutes * 60'000));
        return true;
      }
    }
  });
  // The program must stand after the dashes, with at least its name there.
  if (!end || !end->after_dashes || end->next >= argc) usage();
  // Points into argv, whose closing null ends the list of arguments that Room copies.
  options.program = argv + end->next;
  return options;
}

}  // namespace kabinet::monitor
