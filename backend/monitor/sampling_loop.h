// The background thread that samples this machine at the configured
// interval, stores the reading and drops readings older than 24 hours.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "backend/monitor/machine_sampler.h"
#include "backend/monitor/server_store.h"
#include "backend/util/clock.h"
#include "shared/thread_annotations.h"

namespace tessel::backend::monitor {

class SamplingLoop {
 public:
  SamplingLoop(ServerStore& store, MachineSampler& sampler, const Clock& clock, std::chrono::milliseconds interval)
      : store_(store), sampler_(sampler), clock_(clock), interval_(interval) {}
  ~SamplingLoop() { stop(); }
  SamplingLoop(const SamplingLoop&) = delete;
  SamplingLoop& operator=(const SamplingLoop&) = delete;

  // Takes the first reading at once, then one per interval.
  void start(const std::string& server_uuid);
  // Wakes the thread and waits for it. Safe to call twice.
  void stop();

  // One reading now, on the caller's thread.
  void sample_once();

 private:
  void run();
  void take_sample() TESSEL_REQUIRES(mutex_);

  ServerStore& store_;
  MachineSampler& sampler_;
  const Clock& clock_;
  std::chrono::milliseconds interval_;
  Mutex mutex_;  // also serialises readings
  CondVar wake_;
  std::string server_uuid_ TESSEL_GUARDED_BY(mutex_);
  bool stopping_ TESSEL_GUARDED_BY(mutex_) = false;
  std::thread thread_;
};

}  // namespace tessel::backend::monitor
