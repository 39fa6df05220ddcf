// Figures of the machine the backend runs on, read from /proc and statvfs.
// CPU use and network rates are differences between two readings, so the
// sampler keeps the previous counters; the first reading measures since boot
// (CPU) or reports 0 (network).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "backend/monitor/proc_readings.h"
#include "backend/monitor/server_sample.h"
#include "backend/util/clock.h"

namespace tessel::backend::monitor {

class MachineSampler {
 public:
  // `proc` is normally "/proc"; `disk` a path on the file system to report
  // (the data folder).
  MachineSampler(std::filesystem::path proc, std::filesystem::path disk)
      : proc_(std::move(proc)), disk_(std::move(disk)) {}

  // One reading, stamped with `now`. Rates use the steady clock between
  // calls, not `now`, so a test clock cannot distort them.
  ServerSample sample(TimePoint now);

 private:
  struct Previous {
    CpuTimes cpu;
    NetCounters net;
    std::chrono::steady_clock::time_point at;
  };

  std::filesystem::path proc_;
  std::filesystem::path disk_;
  std::optional<Previous> previous_;
};

}  // namespace tessel::backend::monitor
