// timer, randomize, rnd, date_text and time_text.
#include "runtime/clock.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "runtime/state.h"

namespace kabinet {

namespace {

// A program that reads the time between its looks at the keys waits for the clock too.
platform::Clock_reading read_time() {
  detail::runtime.key_poll.clock_read = true;
  return platform::read_clock(detail::machine());
}

}  // namespace

double timer() { return read_time().ticks() * 0.054925493219799; }

void randomize(double seed) {
  const float single = static_cast<float>(seed);
  std::memcpy(&detail::runtime.random_state, &single, sizeof single);
}

double rnd() {
  uint32_t& state = detail::runtime.random_state;
  state = state * 134775813u + 1u;
  return static_cast<double>(state >> 1) / 2147483648.0;
}

Text date_text() {
  const platform::Clock_reading now = read_time();
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.month, now.day, now.year);
  return Text(text);
}

// Hundredths above 49 round up a second; the carry runs through minutes and hours, and hour 24
// is 00 (the date is read on its own and is not carried).
Text time_text() {
  const platform::Clock_reading now = read_time();
  const uint64_t hundredths = now.units_of_day / platform::clock_units_per_hundredth;
  const uint64_t seconds = (hundredths / 100 + (hundredths % 100 > 49 ? 1 : 0)) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return Text(text);
}

}  // namespace kabinet
