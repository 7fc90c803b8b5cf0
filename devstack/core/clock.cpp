/*
 * Turns epoch milliseconds into a UTC timestamp: whole seconds fill the calendar fields, and the
 * remainder, 500 for 1500, the fraction.
 */
#include "clock.hpp"

#include <cstdio>
#include <ctime>

namespace devstack::core {

std::string iso8601_utc(std::int64_t ms) {
  const std::time_t s = ms / 1000;
  std::tm tm{};
  gmtime_r(&s, &tm);
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return out;
}

}  // namespace devstack::core
