// Snapshots are written for tests to compare: the same screen gives the same bytes every time
// (the PNG carries no time stamp).
#include "monitor/script/snapshot.h"

#include <array>
#include <cstdio>
#include <span>

#include "monitor/shared/indexed_picture.h"
#include "monitor/shared/words.h"
#include "platform/cp866.h"

namespace kabinet::monitor {

// Turns the display's state into bytes that can be compared. In graphics mode the files and the
// check value both come from indexed_picture; in text mode both read the cells, and the picture
// serves only the PNG. words_snapshot takes the whole Adapter and relies on read_words instead.
std::vector<Snapshot_file> snapshot_files(const Video& video) {
  const Indexed_picture picture = indexed_picture(video);
  const std::string png = indexed_png(picture);
  if (video.mode == graphics_mode)
    return {{".png", png}, {".raw", std::string(picture.numbers.begin(), picture.numbers.end())}};
  std::string text, attributes;
  for (const auto& row : video.cells) {
    for (const Cell& cell : row) {
      append_utf8(text, cp866_to_unicode[cell.character]);
      char hex[3];
      // Always two digits, so the attribute of column n starts at offset 2n of its line.
      std::snprintf(hex, sizeof hex, "%02X", cell.attribute);
      attributes += hex;
    }
    text += '\n';
    attributes += '\n';
  }
  return {{".txt", text}, {".attr", attributes}, {".png", png}};
}

uint64_t screen_check(const Video& video) {
  uint64_t check = 0xCBF29CE484222325;
  const auto add = [&check](std::span<const uint8_t> bytes) {
    // The exclusive or comes before the multiplication, which wraps at 64 bits. Changing the
    // order, or the order of the bytes added below, would invalidate values already stored in
    // scripts.
    for (const uint8_t byte : bytes) check = (check ^ byte) * 0x100000001B3;
  };
  if (video.mode == graphics_mode) {
    const Indexed_picture picture = indexed_picture(video);
    add(picture.numbers);
    add(picture.palette);
  } else {
    for (const auto& row : video.cells)
      for (const Cell& cell : row) add(std::array{cell.character, cell.attribute});
  }
  return check;
}

std::string words_snapshot(const Adapter& adapter) {
  std::string out;
  for (const Screen_word& word : read_words(adapter)) {
    for (int number : {word.x, word.y, word.width, word.height, word.colour}) out += std::to_string(number) + ' ';
    // The cast keeps codes from 128 up from becoming negative indexes where char is signed.
    for (char character : word.text) append_utf8(out, cp866_to_unicode[static_cast<uint8_t>(character)]);
    out += '\n';
  }
  return out;
}

}  // namespace kabinet::monitor
