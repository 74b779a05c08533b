// Real clock from the host's local time; virtual clock from the adapter.
#include "platform/clock.h"

#include <ctime>

#include "platform/wake.h"

namespace kabinet::platform {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at the end of its year. 1970-01-01 becomes
  // year 1969: era 4, year 369 of it, day 306, which makes 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before dividing by 365, or the last days of a long cycle would
  // spill into the next year. Day 135080 gives (135080 - 92 + 3 - 0) / 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month 0 is March, so 10 and 11 are the January and February that belong to the next calendar
  // year.
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

// The offset of local time from the host's clock, looked up again once a second: a program that
// reads the clock on every tick would otherwise spend most of its wake in the time zone rules.
int64_t local_offset(time_t second) {
  // Kept per thread, so the cached pair needs no lock.
  thread_local time_t known_second = -1;
  thread_local int64_t known_offset = 0;
  if (second != known_second) {
    tm local{};
    localtime_r(&second, &local);
    known_second = second;
    known_offset = local.tm_gmtoff;
  }
  return known_offset;
}

uint64_t host_local_units() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t seconds = static_cast<int64_t>(now.tv_sec) + local_offset(now.tv_sec);
  // Multiplying before dividing keeps the fraction of a second; the product stays below 1.2e17,
  // well within 64 bits.
  return static_cast<uint64_t>(seconds) * clock_units_per_second +
         static_cast<uint64_t>(now.tv_nsec) * clock_units_per_second / 1'000'000'000;
}

}  // namespace

uint64_t clock_units(const Adapter& adapter) {
  return adapter.clock.is_virtual ? adapter.clock.virtual_units.load() : host_local_units();
}

Clock_reading read_clock(const Adapter& adapter) {
  // One reading serves both date and time of day, so they agree even across midnight.
  const uint64_t units = clock_units(adapter);
  Clock_reading reading{};
  civil_from_days(static_cast<int64_t>(units / clock_units_per_day), reading.year, reading.month, reading.day);
  reading.units_of_day = units % clock_units_per_day;
  return reading;
}

bool clock_units_of(int year, int month, int day, int hour, int minute, int second, int hundredths, uint64_t& units) {
  if (year < 1970 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || hundredths < 0 || hundredths > 99)
    return false;
  // The day has no upper check above: a day past the month's end rolls over, 31 April into 1 May,
  // and fails the comparison after the trip back. On failure units is left untouched.
  const int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  int y = 0, m = 0, d = 0;
  civil_from_days(days, y, m, d);
  if (d != day) return false;  // 31 April and the like
  units = static_cast<uint64_t>(days) * clock_units_per_day +
          static_cast<uint64_t>(hour * 3600 + minute * 60 + second) * clock_units_per_second +
          static_cast<uint64_t>(hundredths) * clock_units_per_hundredth;
  return true;
}

int64_t nanoseconds_to_next_tick(const Adapter& adapter) {
  if (adapter.clock.is_virtual) return -1;
  // Ticks count from midnight, and a day is not a whole number of them (256,000 units remain), so
  // the day is taken off first.
  const uint64_t units = host_local_units() % clock_units_per_day;
  const uint64_t left = clock_units_per_tick - units % clock_units_per_tick;
  // Rounded up, so a sleeper does not wake just short of the tick. On an exact tick the wait is a
  // full one, about 54.9 ms.
  return static_cast<int64_t>((left * 1'000'000'000 + clock_units_per_second - 1) / clock_units_per_second);
}

int64_t nanoseconds_until(const Adapter& adapter, uint64_t units) {
  if (adapter.clock.is_virtual) return -1;
  const uint64_t now = host_local_units();
  // Tested first because the unsigned subtraction below would wrap for a past time.
  if (units <= now) return 0;
  return static_cast<int64_t>(((units - now) * 1'000'000'000 + clock_units_per_second - 1) / clock_units_per_second);
}

void set_virtual_clock(Adapter& adapter, uint64_t units) {
  // Stored before the wake-up, so a woken program reads the new time.
  adapter.clock.virtual_units.store(units);
  if (adapter.sync.wait_kind.load() != waiting_for_key) notify_input(adapter);
}

}  // namespace kabinet::platform
