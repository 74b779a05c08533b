// A small fixture: a machine of the test's own with a virtual clock, no monitor, and the
// runtime started on it in this process.
#pragma once

#include <string>

#include "platform/adapter.h"

namespace kabinet::testing {

Adapter& fresh_machine();  // a new machine, the runtime started on it

// Row r (1-based) of the text screen: its characters as code page 866 bytes.
std::string screen_row(int row);
// The attributes of row r, one byte each.
std::string attribute_row(int row);

}  // namespace kabinet::testing
