// The screen that tells the person at the machine a fault that standard error alone would keep
// from them (internal to the runtime).
#pragma once

#include <string_view>

namespace kabinet::detail {

// On a cleared text screen: the heading, the fault and the key to press (code page 866 each), then
// a wait for a key, Ctrl-Break or the machine's power-off. Keys typed before it showed do not count.
void show_fault(std::string_view heading, std::string_view fault);

// The machine's last run-time error report, on that screen, when nobody reads this program's
// standard error and the screen has not told that report yet.
void show_new_report();

}  // namespace kabinet::detail
