// Command lines read the same way in every program of the suite, by getopt_long.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace kabinet::platform {

struct Command_option {
  const char* name;  // the long option, without its "--"
  bool takes_value;
};

struct Options_end {
  int next = 1;               // the index of the first argument that is no option
  bool after_dashes = false;  // "--" ended the options, and was taken
};

// The options at the front of argv, after argv[0] (the program's name, or the word the options
// follow): `--name VALUE` and `--name=VALUE` alike. The first argument that is no option ends them
// ('+' to getopt_long: nothing is permuted), and so does "--", so that a program's own arguments
// or a command's words after them are never read as options. An option is known by its whole name
// only, never by a prefix that getopt_long would take, so that an option added later never changes
// what a command line meant. take(index, value) is called for each option in order (value null for
// one that takes none) and says whether it takes the value. Nothing at wrong use: an option unknown
// or shortened, a value missing or given to an option that takes none, a value refused.
std::optional<Options_end> read_command_options(int argc, char* const* argv, std::span<const Command_option> options,
                                                const std::function<bool(std::size_t, const char*)>& take);

// --help or --version as a command's first argument, as every command of the suite answers them:
// the usage on standard output, or the command's name and the suite's version; the status to end
// with (0). Nothing for any other command line, which the command reads itself.
std::optional<int> answer_help_or_version(int argc, char* const* argv, std::string_view command,
                                          std::string_view usage);

// A command line the command cannot take: its usage on standard error, and the status to end with
// (64, a wrong use).
int usage_fault(std::string_view usage);

// An option's amount, a fraction too: more than none and at most a million, the whole text a number.
std::optional<double> positive_amount(std::string_view text);

}  // namespace kabinet::platform
