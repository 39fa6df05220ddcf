// The HTTP server every module registers its routes on. It owns the
// plumbing shared by all of them: routing, CORS, the {"error": "…"} answer
// for every failure (the connection layer's own refusals included), and
// serving the built UI beside the API. Connections, limits and time-outs
// live in HttpEngine.
#pragma once

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "backend/server/http_engine.h"
#include "backend/server/http_message.h"
#include "backend/server/server_limits.h"
#include "backend/server/static_site.h"

namespace tessel::backend {

struct RouteOptions {
  // Runs on the blocking pool (slow work such as password hashing), so it
  // holds no connection-serving thread.
  bool blocking = false;
  // Answers at once without touching the database: runs on the
  // connection-serving thread instead of waiting for a worker.
  bool immediate = false;
};

class HttpServer {
 public:
  // A handler answers by writing `res`, or throws ApiError; any other
  // exception is logged and answered with a generic 500. Handlers run on
  // the worker threads unless their route says otherwise.
  using Handler = std::function<void(const Request& req, Response& res)>;

  explicit HttpServer(ServerLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // `pattern` is a regular expression matched against the whole decoded
  // path, e.g. "/api/checkin/habits/([^/]+)/check"; groups land in
  // req.matches. Register before start(). GET routes answer HEAD too.
  void get(const std::string& pattern, Handler handler, RouteOptions options = {});
  void post(const std::string& pattern, Handler handler, RouteOptions options = {});
  void put(const std::string& pattern, Handler handler, RouteOptions options = {});
  void patch(const std::string& pattern, Handler handler, RouteOptions options = {});
  void del(const std::string& pattern, Handler handler, RouteOptions options = {});

  // A path equal to `prefix` or below it ("/sync" covers "/sync/stream")
  // belongs to a service and is never answered with the UI. "/api" and the
  // sync service's paths are reserved from the start.
  void reserve_prefix(std::string prefix);
  bool is_reserved(std::string_view path) const;

  // Serve this site at "/" for GET and HEAD on unreserved paths.
  void serve_ui(std::shared_ptr<const StaticSite> site);

  const ServerLimits& limits() const { return limits_; }

  // Binds `host`:`port` (0 = any free port), serves on background threads
  // and returns the bound port. Throws std::runtime_error when it cannot bind.
  int start(const std::string& host, int port);
  // Stops serving and waits for the serving threads. Safe to call twice.
  void stop();

  // Answers one complete request as the connection layer does (routing,
  // CORS, errors); public for the engine and for tests without sockets.
  void handle(Request& req, Response& res) const;

 private:
  struct Route {
    std::string method;
    std::regex pattern;
    // What every matching path starts with, so most routes are passed over
    // without running the pattern; the whole pattern when it has no syntax.
    std::string literal_prefix;
    bool is_literal = false;
    Handler handler;
    RouteOptions options;
  };

  void add(std::string method, const std::string& pattern, Handler handler, RouteOptions options, bool has_body);
  const Route* find_route(const Request& req, std::vector<std::string>* matches, bool* path_known) const;
  HandlerLane lane_of(const Request& req) const;
  void refuse(int status, const Request& req, Response& res) const;

  ServerLimits limits_;
  std::vector<Route> routes_;
  std::vector<std::string> reserved_prefixes_;
  std::shared_ptr<const StaticSite> site_;
  std::unique_ptr<HttpEngine> engine_;
};

}  // namespace tessel::backend
