// Wall-clock time in milliseconds since the epoch, replaceable in tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace devstack::core {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_ms() const = 0;
  std::int64_t now_s() const { return now_ms() / 1000; }
};

// "2026-12-15T09:30:00.123Z": ISO 8601 in UTC with milliseconds, as times are written into room state.
std::string iso8601_utc(std::int64_t ms);

class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch()).count();
  }
};

// Test clock: starts at a fixed instant and moves only when told.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start_ms = 1'765'000'000'000) : now_(start_ms) {}
  std::int64_t now_ms() const override { return now_.load(); }
  void advance_ms(std::int64_t ms) { now_ += ms; }

 private:
  std::atomic<std::int64_t> now_;
};

}  // namespace devstack::core
