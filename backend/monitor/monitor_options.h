// How the monitor area runs: how often this machine is sampled, and whether
// the test-only controls of the simulated home-sensor account exist.
#pragma once

#include <chrono>
#include <filesystem>

namespace tessel::backend::monitor {

struct MonitorOptions {
  std::chrono::milliseconds sample_interval{60'000};
  // Only with an explicit flag: lets a signed-in user mark a QR code as
  // scanned and force authorisation states, which no real account allows.
  bool test_controls = false;
  std::filesystem::path proc = "/proc";
};

}  // namespace tessel::backend::monitor
