// A QR code drawn with text, for a projector to show from a terminal.
#pragma once

#include <optional>
#include <string>

namespace kabinet::monitor {

// The text's QR code in lines of half blocks, two rows of modules a line, with the quiet zone of
// four modules about it: a light module is a block of the terminal's foreground, a dark one its
// background; with colours, white on black whatever the terminal's. None when the text is too long.
std::optional<std::string> qr_text(const std::string& text, bool colours);

}  // namespace kabinet::monitor
