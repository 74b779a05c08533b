// The harness's snapshots of the display: the text screen as UTF-8 text and attributes, the
// canvas as an indexed PNG, as a plane of colour numbers and as its words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/adapter.h"

namespace kabinet::monitor {

struct Snapshot_file {
  std::string extension;  // ".txt", ".attr", ".png" or ".raw"
  std::string content;    // empty only when the picture could not be encoded
};

// The files of one snapshot in the display's current mode. Text mode: .txt (25 lines of 80
// characters, UTF-8), .attr (25 lines of 80 attributes, two hex digits each) and .png (the screen
// in the console font as the display shows it, its blinking characters on). Graphics mode:
// .png (640x350, 8-bit indexed, palette index = colour number, the 16 entries the display
// colours of the current palette) and .raw (the colour numbers row by row, one byte each).
std::vector<Snapshot_file> snapshot_files(const Video& video);

// A check value of what a snapshot holds (FNV-1a of the cells in the text mode, of the colour
// numbers and the palette in the 640x350 mode, not of a PNG, whose bytes are the compressor's): a
// recording's last screen, which its replay compares with its own.
uint64_t screen_check(const Video& video);

// Graphics mode's .words: a line a word of the picture that holds, in reading order (read_words):
// x, y, width, height and colour in decimal, then the text in UTF-8, a space between each.
std::string words_snapshot(const Adapter& adapter);

}  // namespace kabinet::monitor
