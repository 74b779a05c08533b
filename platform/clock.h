// The machine's clock: local date and time in units of a hundredth of the timer's input period,
// so that both a tick (65536 periods) and a hundredth of a second are whole numbers of units.
#pragma once

#include <cstdint>

#include "platform/adapter.h"

namespace kabinet::platform {

inline constexpr uint64_t clock_units_per_second = 119'318'000;  // 1193180 Hz times 100
inline constexpr uint64_t clock_units_per_tick = 6'553'600;      // 65536 periods
inline constexpr uint64_t clock_units_per_hundredth = 1'193'180;
inline constexpr uint64_t clock_units_per_day = 86'400 * clock_units_per_second;

struct Clock_reading {
  int year, month, day;
  uint64_t units_of_day;  // since local midnight
  uint32_t ticks() const { return static_cast<uint32_t>(units_of_day / clock_units_per_tick); }
};

uint64_t clock_units(const Adapter& adapter);  // local time since 1970-01-01 00:00
Clock_reading read_clock(const Adapter& adapter);

// Local calendar time to clock units; false when a field is out of range.
bool clock_units_of(int year, int month, int day, int hour, int minute, int second, int hundredths, uint64_t& units);

// Real clock: nanoseconds until the tick count next changes. Virtual clock: -1, since only the
// owner of the clock moves it.
int64_t nanoseconds_to_next_tick(const Adapter& adapter);

// Real clock: nanoseconds until the clock reaches the given units (0 when past). Virtual: -1.
int64_t nanoseconds_until(const Adapter& adapter, uint64_t units);

// Owner of a virtual clock: set it and wake every sleeper that watches the clock (a program that
// waits for a key alone sleeps on).
void set_virtual_clock(Adapter& adapter, uint64_t units);

}  // namespace kabinet::platform
