// What the monitor asks the terminal at the start, before the machine is shown: what it can draw
// besides characters, and a row more when it is one short of the console.
#pragma once

#include <vector>

#include "monitor/shared/ending.h"
#include "monitor/terminal/screen.h"
#include "platform/terminal_input.h"

namespace kabinet::monitor {

// The abilities the terminal answers to; keys typed meanwhile stay in events for the machine. A
// terminal that does not answer within the wait draws characters only. False when the terminal
// hung up or the host ended meanwhile.
bool ask_abilities(Terminal_abilities& abilities, Terminal_input& input, std::vector<Terminal_event>& events,
                   const Parent& parent);

// A terminal one row short of the console is asked to grow by it.
void ask_for_console_rows();

}  // namespace kabinet::monitor
