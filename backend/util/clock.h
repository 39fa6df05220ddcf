// Wall-clock time behind an interface, so token expiry and other time rules
// can be tested by moving a clock instead of waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tessel::backend {

using TimePoint = std::chrono::system_clock::time_point;

std::int64_t to_unix_ms(TimePoint time);
TimePoint from_unix_ms(std::int64_t ms);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// A clock that only moves when told to; safe to read from server threads.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(TimePoint start) : unix_ms_(to_unix_ms(start)) {}
  TimePoint now() const override { return from_unix_ms(unix_ms_.load()); }
  void advance(std::chrono::milliseconds step) { unix_ms_ += step.count(); }
  void set(TimePoint time) { unix_ms_ = to_unix_ms(time); }

 private:
  std::atomic<std::int64_t> unix_ms_;
};

}  // namespace tessel::backend
