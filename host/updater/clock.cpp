/*
 * Waits on a condition variable, so that a cancellation from another thread ends the wait early.
 */
#include "host/updater/clock.h"

namespace tessel::updater {

void Cancellation::cancel() {
  {
    // The flag is atomic, yet set under the mutex: a waiter between testing it and falling asleep
    // would otherwise miss the notification and sleep its full duration.
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

bool Cancellation::wait_for(std::chrono::milliseconds duration) const {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, duration, [this] { return cancelled_.load(); });
}

namespace {

class SteadyClock final : public Clock {
 public:
  bool wait(std::chrono::milliseconds duration, const Cancellation& cancellation) override {
    return cancellation.wait_for(duration);
  }
};

}  // namespace

std::shared_ptr<Clock> real_clock() {
  static const std::shared_ptr<Clock> instance = std::make_shared<SteadyClock>();
  return instance;
}

}  // namespace tessel::updater
