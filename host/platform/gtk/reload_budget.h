// How often a window may reload a page whose web process died. A page that
// kills its web process on every load (a renderer bug, a memory limit it
// always hits) would otherwise respawn the process in a tight loop forever.
#pragma once

#include <chrono>
#include <deque>

namespace tessel::platform::gtk {

class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  ReloadBudget(int max_reloads, Clock::duration window) : max_reloads_(max_reloads), window_(window) {}

  // True when one more reload fits: fewer than `max_reloads` in the
  // trailing window. A reload taken counts against the budget.
  bool take(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
    if (static_cast<int>(recent_.size()) >= max_reloads_) return false;
    recent_.push_back(now);
    return true;
  }

 private:
  const int max_reloads_;
  const Clock::duration window_;
  std::deque<Clock::time_point> recent_;
};

}  // namespace tessel::platform::gtk
