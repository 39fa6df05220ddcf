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
  // Largest request body. One announced larger is refused (413) before any
  // of it is read; a chunked one when it grows past this.
  std::size_t max_body_bytes = 1024 * 1024;
  // Request line and headers together, and how many header lines; more
  // answers 431.
  std::size_t max_header_bytes = 16 * 1024;
  std::size_t max_header_count = 100;
  // Threads serving connections (reading requests, writing answers); 0 =
  // one per core. Every connection is a coroutine, so a few threads carry
  // thousands of open connections and sync streams.
  std::size_t io_threads = 0;
  // Threads running route handlers (the database work), so a slow request
  // never holds a connection-serving thread; 0 = one per core, at least 2.
  // One client (a session, or an address without one) runs on at most all
  // but one of them at a time, and its requests take turns with others'.
  std::size_t worker_threads = 0;
  // A client whose recent requests took more CPU time than this each (on
  // average) is served by a low-priority thread until they are cheap again,
  // so a heavy reader slows itself, not everyone. 0 = never.
  std::chrono::microseconds heavy_request{5000};
  // Threads for slow work that must not hold a connection-serving thread
  // (password hashing at sign-in); its requests queue for them.
  std::size_t blocking_threads = 2;
  // From a request's first byte until its headers are complete; a client
  // dribbling its headers is cut off after this.
  std::chrono::seconds header_timeout{10};
  // Until the whole body has arrived.
  std::chrono::seconds body_timeout{15};
  // A client that stops reading (e.g. a frozen stream consumer) is dropped.
  std::chrono::seconds write_timeout{30};
  // A kept-alive connection idle for this long between requests is closed.
  std::chrono::seconds keep_alive_timeout{5};
  std::size_t keep_alive_max_requests = 1000;
  // Open connections in total and from one client address; beyond them a
  // new connection is closed at once.
  std::size_t max_connections = 20000;
  std::size_t max_connections_per_address = 512;
  // Open sync streams of one user; a new one beyond this closes the user's
  // oldest (a device that vanished without closing its stream).
  std::size_t max_streams_per_user = 16;
  SignInLimits sign_in;
};

}  // namespace tessel::backend
