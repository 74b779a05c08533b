// The numbered text files: the file table, the modes, print_file with its zones, read_file_line
// with its pieces and line feeds, file_eof, close_files, and the lock files.
#include "runtime/files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/folders.h"
#include "platform/process.h"
#include "runtime/file_system.h"
#include "runtime/print_item.h"
#include "runtime/state.h"

namespace kabinet {
namespace detail {
namespace {

constexpr std::size_t zone_width = 14;
constexpr std::size_t longest_piece = 255;
constexpr int carriage_return = 13, line_feed = 10, end_mark = 26;

void report(const Failure& failure, Where where) {
  if (failure) runtime_error(*failure, where);
}

Open_file& numbered(int number, Where where) {
  if (number < 1 || number >= static_cast<int>(runtime.files.size())) runtime_error(bad_file_number, where);
  return runtime.files[static_cast<std::size_t>(number)];
}

Open_file& open_numbered(int number, Where where) {
  Open_file& file = numbered(number, where);
  if (file.mode == File_mode::closed) runtime_error(bad_file_number, where);
  return file;
}

Open_file& input_file(int number, Where where) {
  Open_file& file = open_numbered(number, where);
  if (file.mode != File_mode::input) runtime_error(bad_file_mode, where);
  return file;
}

File_mode mode_of(const Text& mode, Where where) {
  switch (mode.empty() ? 0 : mode[0] & ~0x20) {  // the first letter, in either case
    case 'I':
      return File_mode::input;
    case 'O':
      return File_mode::output;
    case 'A':
      return File_mode::append;
    default:
      runtime_error(bad_file_mode, where);
  }
}

// The host's name of a file: the bytes as they are. An empty name, or one with a byte 0 in it
// (which would end the name early on the host), is a bad file name.
std::string host_name(const Text& name, Where where) {
  if (name.empty() || name.bytes().find('\0') != std::string_view::npos) runtime_error(bad_file_name, where);
  return std::string(name.bytes());
}

// Bytes for the file. The column counts every one of them, a CR or a line feed inside a text
// too: only the newline end mark starts a line (see print_file), so that the zones after a text
// follow its length whatever bytes it holds.
void add(Open_file& file, std::string_view bytes) {
  file.unwritten += bytes;
  file.column += bytes.size();
}

// The next byte of an input file, or -1 when none is left.
int peek(Open_file& file, Where where) {
  if (file.next == file.read_ahead.size()) report(read_ahead(file), where);
  return file.next < file.read_ahead.size() ? static_cast<unsigned char>(file.read_ahead[file.next]) : -1;
}

bool at_end_of_text(Open_file& file, Where where) {
  const int byte = peek(file, where);
  return byte < 0 || byte == end_mark;
}

// A carriage return that ends a line takes every line feed after it along.
void end_line(Open_file& file, Where where) {
  ++file.next;
  while (peek(file, where) == line_feed) ++file.next;
  file.line_feed_in_line = false;
}

bool ends_line(Open_file& file, int byte) { return byte == carriage_return && !file.line_feed_in_line; }

}  // namespace

void abandon_files() {
  for (Open_file& file : runtime.files) {
    if (file.mode == File_mode::closed) continue;
    Open_file abandoned = std::exchange(file, Open_file{});
    abandon_on_host(abandoned);
  }
}

}  // namespace detail

using detail::File_mode;
using detail::Open_file;

void open_file(const Text& mode, int number, const Text& name, [[maybe_unused]] int record_length, Where where) {
  Open_file& file = detail::numbered(number, where);
  Open_file opening;
  opening.mode = detail::mode_of(mode, where);
  opening.name = detail::host_name(name, where);
  if (file.mode != File_mode::closed) runtime_error(file_already_open, where);
  detail::report(detail::open_on_host(opening), where);
  file = std::move(opening);
}

void print_file(int number, std::initializer_list<Item> items, End end, Where where) {
  Open_file& file = detail::open_numbered(number, where);
  if (file.mode == File_mode::input) runtime_error(bad_file_mode, where);
  for (const Item& item : items) {
    if (const std::optional<Text> bytes = detail::item_bytes(item))
      detail::add(file, *bytes);
    else
      detail::add(file, std::string(detail::zone_width - file.column % detail::zone_width, ' '));
  }
  if (end == newline) {
    detail::add(file, "\r\n");
    file.column = 0;
  }
  // An output file takes the bytes at once, so that a full disk is met by the print that fills it
  // (nobody sees the file before it is closed); an append file takes a whole line in one write,
  // so that no one else's write can come into the middle of it.
  if (end == newline || file.mode == File_mode::output) detail::report(detail::write_unwritten(file), where);
}

Text read_file_line(int number, Where where) {
  Open_file& file = detail::input_file(number, where);
  if (detail::at_end_of_text(file, where)) runtime_error(input_past_end, where);
  std::string piece;
  while (piece.size() < detail::longest_piece) {
    const int byte = detail::peek(file, where);
    if (byte < 0 || byte == detail::end_mark) return Text(piece);
    if (detail::ends_line(file, byte)) {
      detail::end_line(file, where);
      return Text(piece);
    }
    ++file.next;
    piece.push_back(static_cast<char>(byte));
    file.line_feed_in_line = byte == detail::line_feed;
  }
  // A line of just 255 bytes ends with its piece, not with an empty piece after it.
  if (detail::ends_line(file, detail::peek(file, where))) detail::end_line(file, where);
  return Text(piece);
}

bool file_eof(int number, Where where) { return detail::at_end_of_text(detail::input_file(number, where), where); }

void close_files(Where where) {
  // Every file is closed; the first failure is reported once all of them are.
  detail::Failure first;
  for (Open_file& file : detail::runtime.files) {
    if (file.mode == File_mode::closed) continue;
    Open_file closing = std::exchange(file, Open_file{});
    const detail::Failure failure = detail::close_on_host(closing);
    if (!first) first = failure;
  }
  detail::report(first, where);
}

void lock_file(const Text& lock_name, const Text& file_name, Where where) {
  const std::string lock = detail::host_name(lock_name, where), file = detail::host_name(file_name, where);
  unlock_file();
  detail::report(detail::lock_on_host(lock, file, detail::runtime.rewrite_lock), where);
}

void unlock_file() { detail::unlock_on_host(detail::runtime.rewrite_lock); }

std::string keep_files_in(std::string_view named, bool from_desktop) {
  std::string folder(named);
  if (const char* chosen = std::getenv(platform::files_folder_variable); chosen && chosen[0] != '\0') {
    folder = chosen;
  } else if (folder.empty() && from_desktop) {
    folder = platform::user_folder("XDG_STATE_HOME", ".local/state");
    if (folder.empty()) return "neither XDG_STATE_HOME nor HOME names a folder for the files";
    folder += "/kabinet";
    if (std::string fault = platform::make_folders(folder, 0700); !fault.empty()) return fault;
  }
  if (!folder.empty() && chdir(folder.c_str()) != 0)
    return "the folder for the files, " + folder + ": " + std::strerror(errno);
  return {};
}

}  // namespace kabinet
