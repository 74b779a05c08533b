// Run-time errors: every failure a service detects ends the program with a numbered report
// that names the source line of the failing call.
#pragma once

#include <source_location>

namespace kabinet {

using Where = std::source_location;

enum Error : int {
  illegal_function_call = 5,
  overflow = 6,
  out_of_memory = 7,
  subscript_out_of_range = 9,
  division_by_zero = 11,
  out_of_text_space = 14,
  text_too_long = 15,
  bad_file_number = 52,
  file_not_found = 53,
  bad_file_mode = 54,
  file_already_open = 55,
  device_io_error = 57,
  disk_full = 61,
  input_past_end = 62,
  bad_file_name = 64,
  too_many_files = 67,
  disk_write_protected = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  path_file_access_error = 75,
  path_not_found = 76,
  seed_stack_overflow = 201,
};

// Prints "Error n at pgm-ctr: line" on a new line of the console and ends the program with
// the error number as its exit status.
[[noreturn]] void runtime_error(Error error, Where where = Where::current());

}  // namespace kabinet
