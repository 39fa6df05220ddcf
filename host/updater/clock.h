// The updater's seam to time: the waits between download attempts. Tests
// record the waits instead of sleeping them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tessel::updater {

// Set once when the host shuts the updater down: waits end early and
// transfers abort.
class Cancellation {
 public:
  void cancel();
  bool cancelled() const { return cancelled_.load(); }
  // Waits up to `duration`; false when cancelled meanwhile.
  bool wait_for(std::chrono::milliseconds duration) const;

 private:
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Waits `duration` unless `cancellation` fires first; false then.
  virtual bool wait(std::chrono::milliseconds duration, const Cancellation& cancellation) = 0;
  // Wall time, for the stamps of the lifecycle history.
  virtual std::chrono::system_clock::time_point now() { return std::chrono::system_clock::now(); }
};

std::shared_ptr<Clock> real_clock();

}  // namespace tessel::updater
