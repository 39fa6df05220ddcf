// Every input has a limit. The defaults are the production values; tests
// may shrink them.
#pragma once

#include <chrono>
#include <cstddef>

namespace tessel::backend {

// Deepest nesting of arrays and objects accepted in a JSON request body.
inline constexpr int kMaxJsonDepth = 64;

struct ServerLimits {
  // Largest request body; more answers 413.
  std::size_t max_body_bytes = 1024 * 1024;
  // Every connection holds one worker for its whole life (keep-alive and
  // long-lived sync streams included), so the pool is sized for ~60 open
  // streams beside ordinary traffic.
  std::size_t worker_threads = 128;
  // A client that stalls while sending a request frees its worker after this.
  std::chrono::seconds read_timeout{15};
  // A client that stops reading (e.g. a frozen stream consumer) is dropped.
  std::chrono::seconds write_timeout{30};
  // Idle keep-alive connections are closed quickly: each one pins a worker.
  std::chrono::seconds keep_alive_timeout{5};
  std::size_t keep_alive_max_requests = 1000;
};

}  // namespace tessel::backend
