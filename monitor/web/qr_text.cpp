/*
 * Encodes the text with libqrencode and draws two rows of modules in each line of half blocks,
 * adding the quiet zone itself.
 */
#include "monitor/web/qr_text.h"

#include <qrencode.h>

#include <memory>

namespace kabinet::monitor {

std::optional<std::string> qr_text(const std::string& text, bool colours) {
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code) return std::nullopt;
  constexpr int quiet = 4;
  const int width = code->width;
  const int side = width + 2 * quiet;
  const auto dark = [&](int row, int column) {
    row -= quiet;
    column -= quiet;
    // Outside the code counts as light, which makes the quiet zone; only the lowest bit of a
    // module's byte tells its colour.
    return row >= 0 && row < width && column >= 0 && column < width && (code->data[row * width + column] & 1) != 0;
  };
  static constexpr const char* halves[2][2] = {{"█", "▀"}, {"▄", " "}};  // [top dark][bottom dark]
  std::string lines;
  for (int row = 0; row < side; row += 2) {
    if (colours) lines += "\x1b[97;40m";
    // A code 21 wide has 29 rows, so the last line's lower half lies outside and is drawn light.
    for (int column = 0; column < side; ++column)
      lines += halves[dark(row, column)][row + 1 < side && dark(row + 1, column)];
    if (colours) lines += "\x1b[0m";
    lines += '\n';
  }
  return lines;
}

}  // namespace kabinet::monitor
