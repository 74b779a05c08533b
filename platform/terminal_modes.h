// The terminal's modes: raw, for whatever reads its keys one by one (the terminal monitor, the
// password entry of kabinet-settings), and as a person's shell expects it back, which the terminal
// monitor sends at its end, and the host too when the monitor was killed before it could.
#pragma once

#include <termios.h>

namespace kabinet::platform {

// No mouse reports, pastes as plain text again, reset colours, default cursor shape, cursor shown,
// line wrap on, main screen back. A terminal ignores the modes it does not have.
inline constexpr char terminal_restore_sequence[] =
    "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?2004l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

// Raw keys from the modes the shell had: no echo, no line editing, Ctrl-C, Ctrl-Z and
// Ctrl-S/Ctrl-Q as plain bytes, Enter as CR; the output keeps its line ends. Set at once, so that
// keys typed ahead stay. False (errno says why) when the terminal would not take them.
bool set_raw_modes(int fd, const termios& shell_modes);

}  // namespace kabinet::platform
