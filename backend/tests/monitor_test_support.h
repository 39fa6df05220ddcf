// Shared by the monitor suites: the check-in suites' signed-in JSON helpers,
// with the monitor's sampling interval and test controls set per suite.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "checkin_test_support.h"

namespace tessel::backend::testing {

class MonitorTest : public CheckinTest {
 protected:
  void SetUp() override {
    AppOptions options = default_options();
    options.monitor.sample_interval = sample_interval_;
    options.monitor.test_controls = test_controls_;
    start(std::move(options));
    token_ = sign_in();
  }

  // Polls `done` for up to five seconds.
  static bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  std::chrono::milliseconds sample_interval_{60'000};
  bool test_controls_ = false;
};

}  // namespace tessel::backend::testing
