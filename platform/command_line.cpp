// getopt_long keeps its place in globals: each reading starts it over (optind 0, GNU's way), and
// it says nothing itself (opterr 0), since each program words its own usage.
#include "platform/command_line.h"

#include <getopt.h>
#include <sysexits.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/version.h"

namespace kabinet::platform {

std::optional<Options_end> read_command_options(int argc, char* const* argv, std::span<const Command_option> options,
                                                const std::function<bool(std::size_t, const char*)>& take) {
  std::vector<option> known;
  for (const Command_option& each : options)
    known.push_back({each.name, each.takes_value ? required_argument : no_argument, nullptr, 0});
  known.push_back({});
  optind = 0;
  opterr = 0;
  int after_last = 1;  // the index after the last option taken
  for (;;) {
    int index = -1;
    const int got = getopt_long(argc, const_cast<char**>(argv), "+", known.data(), &index);
    if (got == -1) break;
    if (got != 0 || index < 0) return std::nullopt;
    // The argument as typed: the one before the value when the value came apart from it.
    const char* typed = optarg && argv[optind - 1] == optarg ? argv[optind - 2] : argv[optind - 1];
    const std::string_view name = std::string_view(typed + 2).substr(0, std::string_view(typed + 2).find('='));
    const auto chosen = static_cast<std::size_t>(index);
    if (name != options[chosen].name || !take(chosen, optarg)) return std::nullopt;
    after_last = optind;
  }
  return Options_end{optind, optind > after_last && std::strcmp(argv[optind - 1], "--") == 0};
}

std::optional<int> answer_help_or_version(int argc, char* const* argv, std::string_view command,
                                          std::string_view usage) {
  if (argc < 2) return std::nullopt;
  const std::string_view first = argv[1];
  if (first == "--help") {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
  } else if (first == "--version") {
    std::printf("%.*s %s\n", static_cast<int>(command.size()), command.data(), suite_version);
  } else {
    return std::nullopt;
  }
  return std::fflush(stdout) == 0 ? 0 : EX_IOERR;
}

int usage_fault(std::string_view usage) {
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  return EX_USAGE;
}

std::optional<double> positive_amount(std::string_view text) {
  double amount = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), amount);
  if (error != std::errc() || stop != text.data() + text.size() || !(amount > 0 && amount <= 1e6)) return std::nullopt;
  return amount;
}

}  // namespace kabinet::platform
