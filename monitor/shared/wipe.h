// What a person typed passes through the monitors' own memory on its way to the machine, a
// password among it: each place it passed is cleared before the memory is reused or freed, by a
// store the compiler may not leave out as dead.
#pragma once

#include <string.h>

namespace kabinet::monitor {

// The container's every byte, beyond its size up to its capacity too; it is left empty.
template <class Container>
void wipe(Container& container) {
  container.resize(container.capacity());
  explicit_bzero(container.data(), container.size() * sizeof *container.data());
  container.clear();
}

// One object.
template <class Object>
void wipe_object(Object& object) {
  explicit_bzero(&object, sizeof object);
}

}  // namespace kabinet::monitor
