// file_probe: a program of the file tests. It does one thing, named by FILE_PROBE, and ends with
// status 0, or with the run-time error it met:
//   read,NAME               reads every line of the file
//   write,NAME,LINES        writes the file anew: LINES lines of 98 bytes "o" and CR LF
//   append,NAME,COUNT,TAG   appends COUNT records "TAG n " (n from 1), each under an opening of its
//                           own and followed by an end mark, which the next record writes over
//   long,NAME               appends one line of 120000 bytes "l" and CR LF
//   stuck,NAME              writes the file anew with one line "stuck" and then waits 60 s
//                           before it closes it: a writer to stop or kill on the way
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/kabinet.h"

using namespace kabinet;

namespace {

void read_all(const Text& name) {
  open_file("I"_t, 1, name);
  while (!file_eof(1)) read_file_line(1);
  close_files();
}

void write_lines(const Text& name, int lines) {
  const Text line(std::string(98, 'o'));
  open_file("O"_t, 1, name);
  for (int written = 0; written < lines; ++written) print_file(1, {line});
  close_files();
}

void append_records(const Text& name, int count, const Text& tag) {
  for (int record = 1; record <= count; ++record) {
    open_file("A"_t, 1, name);
    print_file(1, {tag}, stay);
    print_file(1, {record});
    print_file(1, {chr(26)}, stay);
    close_files();
  }
}

void append_long_line(const Text& name) {
  const Text part(std::string(30000, 'l'));
  open_file("A"_t, 1, name);
  print_file(1, {part, part, part, part});
  close_files();
}

void stuck_writing(const Text& name) {
  open_file("O"_t, 1, name);
  print_file(1, {"stuck"_t});
  std::this_thread::sleep_for(std::chrono::seconds(60));
  close_files();
}

}  // namespace

void before_start(int argc, char** argv) {
  kabinet::read_command_line(argc, argv, "file_probe", "usage: file_probe\n  a program of the tests\n");
}

void program() {
  const char* command_line = std::getenv("FILE_PROBE");
  Fields fields{Text(command_line ? command_line : "")};
  const Text command = next_text_field(fields);
  const Text name = next_text_field(fields);
  if (command == "read"_t) {
    read_all(name);
  } else if (command == "write"_t) {
    write_lines(name, whole_number(next_number_field(fields)));
  } else if (command == "append"_t) {
    const int count = whole_number(next_number_field(fields));
    append_records(name, count, next_text_field(fields));
  } else if (command == "long"_t) {
    append_long_line(name);
  } else if (command == "stuck"_t) {
    stuck_writing(name);
  } else {
    std::exit(2);
  }
}
