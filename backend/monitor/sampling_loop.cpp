#include "backend/monitor/sampling_loop.h"

#include <exception>

#include "backend/util/log.h"

namespace tessel::backend::monitor {

void SamplingLoop::start(const std::string& server_uuid) {
  if (thread_.joinable()) return;
  {
    MutexLock lock(mutex_);
    server_uuid_ = server_uuid;
    stopping_ = false;
  }
  // The first reading before the server listens, so the list never shows
  // this machine without figures.
  try {
    sample_once();
  } catch (const std::exception& error) {
    log_line("[monitor]", std::string("sampling failed: ") + error.what());
  }
  thread_ = std::thread([this] { run(); });
}

void SamplingLoop::stop() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SamplingLoop::sample_once() {
  MutexLock lock(mutex_);
  take_sample();
}

void SamplingLoop::take_sample() {
  const TimePoint now = clock_.now();
  const ServerSample sample = sampler_.sample(now);
  store_.add(server_uuid_, sample);
  store_.prune(to_unix_ms(now) - kHistoryWindowMs);
}

void SamplingLoop::run() {
  MutexLock lock(mutex_);
  while (!wake_.wait_for(lock, interval_, [this]() TESSEL_REQUIRES(mutex_) { return stopping_; })) {
    try {
      take_sample();
    } catch (const std::exception& error) {
      // A full disk or a locked database must not end sampling for good.
      log_line("[monitor]", std::string("sampling failed: ") + error.what());
    }
  }
}

}  // namespace tessel::backend::monitor
