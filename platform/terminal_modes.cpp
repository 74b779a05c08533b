// Raw modes, the same for every reader of the terminal's keys, so that a key decodes alike in the
// terminal monitor and in the password entry.
#include "platform/terminal_modes.h"

namespace kabinet::platform {

bool set_raw_modes(int fd, const termios& shell_modes) {
  termios raw = shell_modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &raw) == 0;
}

}  // namespace kabinet::platform
