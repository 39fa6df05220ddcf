// The connection side of the server: accepting, reading requests within
// ServerLimits, writing answers (whole, file ranges, endless streams). The
// only place that includes the HTTP library; HttpServer supplies the
// routing through these hooks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "backend/server/http_message.h"
#include "backend/server/server_limits.h"

namespace tessel::backend {

// Where a request's handler runs: on the connection-serving thread (quick
// answers without the database), on the worker pool shared fairly between
// clients (database work), or on the blocking pool (slow work such as
// password hashing).
enum class HandlerLane { immediate, worker, blocking };

struct EngineHooks {
  std::function<HandlerLane(const Request&)> lane_of;
  // Answers a complete request.
  std::function<void(Request&, Response&)> handle;
  // Fills the answer of a request the engine refused itself (bad framing,
  // too large); `req` holds whatever was read of it.
  std::function<void(int status, const Request& req, Response&)> refuse;
};

class HttpEngine {
 public:
  HttpEngine(ServerLimits limits, EngineHooks hooks);
  ~HttpEngine();
  HttpEngine(const HttpEngine&) = delete;
  HttpEngine& operator=(const HttpEngine&) = delete;

  // Binds `host`:`port` (0 = any free port) and serves on the engine's
  // threads; returns the bound port. Throws std::runtime_error.
  int start(const std::string& host, int port);
  // Closes every connection and joins the threads. Safe to call twice.
  void stop();

  struct State;  // defined beside the HTTP library only

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tessel::backend
