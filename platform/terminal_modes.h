// The terminal as a person's shell expects it back: what the terminal monitor sends at its end,
// and the host too when the monitor was killed before it could.
#pragma once

namespace kabinet::platform {

// No mouse reports, pastes as plain text again, reset colours, default cursor shape, cursor shown,
// line wrap on, main screen back. A terminal ignores the modes it does not have.
inline constexpr char terminal_restore_sequence[] =
    "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?2004l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

}  // namespace kabinet::platform
