// The HTTP server every module registers its routes on. It owns the
// plumbing shared by all of them: limits and time-outs, the worker pool,
// CORS, the {"error": "…"} answer for every failure (including the library's
// own 404/413), and serving the built UI beside the API.
#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backend/server/server_limits.h"
#include "backend/server/static_site.h"

namespace tessel::backend {

class HttpServer {
 public:
  // A handler answers by writing `res`, or throws ApiError; any other
  // exception is logged and answered with a generic 500.
  using Handler = std::function<void(const httplib::Request& req, httplib::Response& res)>;

  explicit HttpServer(ServerLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // `pattern` is a regular expression matched against the whole decoded
  // path, e.g. "/api/checkin/habits/([^/]+)/check"; groups land in
  // req.matches. Register before start().
  void get(const std::string& pattern, Handler handler);
  void post(const std::string& pattern, Handler handler);
  void put(const std::string& pattern, Handler handler);
  void patch(const std::string& pattern, Handler handler);
  void del(const std::string& pattern, Handler handler);

  // A path equal to `prefix` or below it ("/sync" covers "/sync/stream")
  // belongs to a service and is never answered with the UI. "/api" and the
  // sync service's paths are reserved from the start.
  void reserve_prefix(std::string prefix);
  bool is_reserved(std::string_view path) const;

  // Serve this site at "/" for GET and HEAD on unreserved paths.
  void serve_ui(std::shared_ptr<const StaticSite> site);

  // The library server, for what the wrappers above cannot express (e.g. a
  // streaming answer through a content provider). Such handlers catch their
  // own errors.
  httplib::Server& library_server() { return server_; }

  const ServerLimits& limits() const { return limits_; }

  // Binds `host`:`port` (0 = any free port), serves on a background thread
  // and returns the bound port. Throws std::runtime_error when it cannot bind.
  int start(const std::string& host, int port);
  // Stops serving and waits for the serving thread. Safe to call twice.
  void stop();

 private:
  httplib::Server::HandlerResponse before_routing(const httplib::Request& req, httplib::Response& res);
  httplib::Server::HandlerResponse fill_empty_error(const httplib::Request& req, httplib::Response& res);

  ServerLimits limits_;
  httplib::Server server_;
  std::vector<std::string> reserved_prefixes_;
  std::shared_ptr<const StaticSite> site_;
  std::thread serving_thread_;
  std::atomic<bool> serving_ended_{false};
};

}  // namespace tessel::backend
