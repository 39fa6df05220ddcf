// Every input has a limit. The defaults are the production values; tests
// may shrink them.
#pragma once

#include <chrono>
#include <cstddef>

namespace tessel::backend {

// Deepest nesting of arrays and objects accepted in a JSON request body.
inline constexpr int kMaxJsonDepth = 64;

// Wrong passwords allowed before sign-in is refused for a while. An attempt
// counts from the moment it starts, so a burst of parallel guesses is held
// to the same numbers; a successful sign-in clears the account's count.
struct SignInLimits {
  // Per e-mail address (known or not, so refusals reveal no accounts).
  int failures_per_account = 5;
  // Per client address, whatever the accounts tried.
  int failures_per_address = 20;
  // A failure counts for this long.
  std::chrono::seconds window{std::chrono::minutes(15)};
};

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
  SignInLimits sign_in;
};

}  // namespace tessel::backend
