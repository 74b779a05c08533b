// web_deflate: what permessage-deflate does to each kind of message a seat sends, as the server
// deflates it (its settings, and Beast's way: each message on its own, ended by a full flush, the
// flush's 4 bytes left off). Prints, a kind a row, the bytes of a message before and after and the
// time to deflate one, and the size from which every kind measured comes out shorter: where the
// server's threshold belongs.
//
// The messages are the seat's own: Shown_screen's records of a machine whose screen changes as
// the programs change it (a pointer moved, a key echoed, the marquee's step, a line written, the
// whole screen, a glyph and a line in the 640x350 mode).
#include <algorithm>
#include <boost/beast/zlib/deflate_stream.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "monitor/web/frames.h"
#include "monitor/web/stream.h"
#include "platform/machine.h"
#include "platform/mouse.h"

using namespace kabinet;
namespace zlib = boost::beast::zlib;

namespace {

constexpr int messages_a_kind = 400;
constexpr uint8_t marquee_bands[] = {1, 9, 3, 11, 15, 15, 11, 3, 9, 1};

struct Kind {
  const char* name;
  std::function<void(Adapter&, int step)> change;  // the screen's change before message `step`
  bool graphics = false;
  bool whole = false;  // every message the whole screen, as a page greeted
};

void write_text(Video& video, int row, int column, const std::string& text, uint8_t attribute) {
  for (std::size_t at = 0; at < text.size() && column + at < text_columns; ++at)
    video.cells[row][column + at] = {static_cast<uint8_t>(text[at]), attribute};
}

const Kind kinds[] = {
    {"the pointer moved",
     [](Adapter& adapter, int step) {
       platform::move_pointer(adapter, {step * 7 % 640, step * 3 % 200});
     }},
    {"a key echoed at a prompt",
     [](Adapter& adapter, int step) {
       adapter.video.cells[12][step % 70] = {static_cast<uint8_t>('a' + step % 26), 7};
       adapter.video.cursor.column = static_cast<int16_t>(step % 70 + 1);
     }},
    {"the marquee's step",
     [](Adapter& adapter, int step) {
       std::string row = "Kabinet" + std::string(text_columns - 7, ' ');
       std::rotate(row.begin(), row.begin() + step % text_columns, row.end());
       for (int column = 0; column < text_columns; ++column)
         adapter.video.cells[0][column] = {static_cast<uint8_t>(row[column]), marquee_bands[column / 8]};
     }},
    {"a word written",
     [](Adapter& adapter, int step) {
       std::string word;
       for (int at = 0; at < 12 + step % 13; ++at) word += static_cast<char>(0xA0 + (step * 5 + at * 3) % 32);
       write_text(adapter.video, step % text_rows, step % 40, word, static_cast<uint8_t>(1 + step % 15));
       adapter.video.cursor.row = static_cast<int16_t>(step % text_rows);
     }},
    {"a line written",
     [](Adapter& adapter, int step) {
       std::string line;
       for (int column = 0; column < text_columns; ++column) line += static_cast<char>(0x80 + (step + column * 7) % 48);
       write_text(adapter.video, step % text_rows, 0, line, static_cast<uint8_t>(1 + step % 15));
     }},
    {"the whole text screen",
     [](Adapter& adapter, int step) {
       for (int row = 0; row < text_rows; ++row)
         write_text(adapter.video, row, 0,
                    "  Row " + std::to_string(row + step) + ": a menu of the shell, its items and frame",
                    static_cast<uint8_t>(0x1F + row % 3));
     },
     false, true},
    {"a glyph drawn (640x350)",
     [](Adapter& adapter, int step) {
       const int x0 = step * 8 % 640, y0 = step / 80 * 14 % 336;
       for (int y = 0; y < 14; ++y)
         for (int x = 0; x < 8; ++x) adapter.video.pixels[y0 + y][x0 + x] = ((x + y + step) % 3 == 0) ? 14 : 1;
     },
     true},
    {"a line of text drawn (640x350)",
     [](Adapter& adapter, int step) {
       const int y0 = step * 14 % 336;
       for (int y = 0; y < 14; ++y)
         for (int x = 0; x < 640; ++x) adapter.video.pixels[y0 + y][x] = ((x / 8 + y * step) % 5 == 0) ? 15 : 1;
     },
     true},
};

struct Deflated {
  std::size_t raw = 0, deflated = 0;  // bytes
  double seconds = 0;
};

// The kind's messages, made by a seat's Shown_screen from a machine that changes as the kind does.
std::vector<std::string> messages_of(const Kind& kind) {
  Adapter& adapter = *platform::create_machine(true).adapter;
  adapter.mouse.present.store(1);
  if (kind.graphics) adapter.video.mode = graphics_mode;
  monitor::Shown_screen shown;
  std::string first;
  shown.append_changes(adapter, first);  // the whole screen, sent once at the start
  std::vector<std::string> messages;
  for (int step = 0; step < messages_a_kind; ++step) {
    if (kind.whole) shown.forget();
    kind.change(adapter, step);
    std::string message;
    shown.append_changes(adapter, message);
    if (!message.empty()) messages.push_back(std::move(message));
  }
  return messages;
}

// Each message deflated as the server's stream deflates it (Flush::none, Flush::block,
// Flush::full, one deflater for all as for a connection), the fastest of five rounds.
std::vector<Deflated> deflate_each(const std::vector<std::string>& messages) {
  const auto settings = monitor::page_deflate();
  std::vector<Deflated> best(messages.size());
  std::vector<unsigned char> out(1 << 20);
  for (int round = 0; round < 5; ++round) {
    zlib::deflate_stream deflater;
    deflater.reset(settings.compLevel, settings.server_max_window_bits, settings.memLevel, zlib::Strategy::normal);
    for (std::size_t at = 0; at < messages.size(); ++at) {
      const std::string& message = messages[at];
      const auto start = std::chrono::steady_clock::now();
      zlib::z_params stream;
      stream.next_in = message.data();
      stream.avail_in = message.size();
      stream.next_out = out.data();
      stream.avail_out = out.size();
      boost::beast::error_code error;
      deflater.write(stream, zlib::Flush::none, error);
      deflater.write(stream, zlib::Flush::block, error);
      deflater.write(stream, zlib::Flush::full, error);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (round == 0 || seconds < best[at].seconds) best[at] = {message.size(), stream.total_out - 4, seconds};
    }
  }
  return best;
}

void print_row(const std::string& name, const std::vector<Deflated>& measured) {
  Deflated sum;
  for (const Deflated& each : measured) sum.raw += each.raw, sum.deflated += each.deflated, sum.seconds += each.seconds;
  const double count = static_cast<double>(measured.size());
  std::printf("  %-32s %8zu %10.1f %10.1f %8.0f%% %12.2f\n", name.c_str(), measured.size(), sum.raw / count,
              sum.deflated / count, 100 * (1 - double(sum.deflated) / double(sum.raw)), 1e6 * sum.seconds / count);
}

}  // namespace

int main() {
  std::printf("%-34s %8s %10s %10s %9s %12s\n", "a seat's messages", "count", "bytes", "deflated", "saved", "us each");
  std::vector<Deflated> all;
  std::printf("by kind:\n");
  for (const Kind& kind : kinds) {
    const std::vector<Deflated> measured = deflate_each(messages_of(kind));
    print_row(kind.name, measured);
    all.insert(all.end(), measured.begin(), measured.end());
  }
  std::printf("by size, all kinds:\n");
  std::size_t pays_from = 0;  // the first size band in which deflate saves a tenth of the bytes
  for (std::size_t low = 1; low < (1u << 20); low *= 2) {
    std::vector<Deflated> band;
    for (const Deflated& each : all)
      if (each.raw >= low && each.raw < 2 * low) band.push_back(each);
    if (band.empty()) continue;
    print_row(std::to_string(low) + " to " + std::to_string(2 * low - 1) + " bytes", band);
    std::size_t raw = 0, deflated = 0;
    for (const Deflated& each : band) raw += each.raw, deflated += each.deflated;
    if (pays_from == 0 && deflated < 0.9 * double(raw)) pays_from = low;
  }
  std::printf("deflate saves a tenth from the band of %zu bytes; the server deflates from %zu\n", pays_from,
              monitor::deflated_from);
  return 0;
}
