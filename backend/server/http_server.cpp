/*
 * Decides what answers a request: a CORS preflight, the UI site, a registered route or a JSON
 * error. Registration wraps each handler once; start() then gives the engine lane_of() to choose
 * the thread and handle() to answer, and the two must agree on who answers. The engine's threads
 * read routes, reserved prefixes and site without a lock, so these must be set before start().
 * Exceptions become error answers at two levels, around a route's handler and around handle() as a
 * whole.
 */
#include "backend/server/http_server.h"

#include <stdexcept>

#include "backend/server/api_error.h"
#include "backend/server/content_types.h"
#include "backend/server/cors.h"
#include "backend/server/http_engine.h"
#include "backend/server/respond.h"
#include "backend/util/log.h"

namespace tessel::backend {

namespace {

// "/sync/…" and "/write-checkpoint2.json" are what the sync client asks the
// sync service for; they must never fall back to the UI page either.
const std::vector<std::string> kDefaultReservedPrefixes = {"/api", "/sync", "/write-checkpoint2.json"};

const std::vector<std::string> kKnownMethods = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};

void log_failure(const Request& req, std::string_view cause) {
  log_line("[backend]", req.method + " " + req.path + " failed: " + std::string(cause));
}

// An ApiError is answered as thrown; for any other exception the cause goes only to the log and
// the client gets the general internal error.
HttpServer::Handler guarded(HttpServer::Handler handler) {
  return [handler = std::move(handler)](const Request& req, Response& res) {
    try {
      handler(req, res);
    } catch (const ApiError& error) {
      respond_error(res, error);
    } catch (const std::exception& error) {
      log_failure(req, error.what());
      respond_error(res, ApiError::internal());
    } catch (...) {
      log_failure(req, "unknown exception");
      respond_error(res, ApiError::internal());
    }
  };
}

// Only JSON is read, and insisting on its type keeps other web pages out: a
// cross-site request can send a text/plain or form body without asking
// first, but must ask (a CORS preflight) to declare JSON. A DELETE takes its
// arguments from the path, so only a body needs a type.
HttpServer::Handler with_json_body(HttpServer::Handler handler) {
  return [handler = std::move(handler)](const Request& req, Response& res) {
    // Transfer-Encoding announces a body without its length, so its presence alone counts. A
    // DELETE with "Content-Length: 0" needs no type, while a POST needs one even when empty.
    const bool has_content = req.has_header("Transfer-Encoding") ||
                             (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
    if ((req.method != "DELETE" || has_content) && !is_json_content_type(req.get_header_value("Content-Type"))) {
      respond_error(res, ApiError::unsupported_media_type());
      return;
    }
    handler(req, res);
  };
}

const char* message_for_status(int status, bool under_api) {
  switch (status) {
    case 404: return under_api ? kMessageUnknownApi : kMessageNotFound;
    case 413: return kMessageBodyTooLarge;
    case 431: return kMessageHeadersTooLarge;
    case 401: return kMessageNotSignedIn;
    case 403: return kMessageForbidden;
    default: return status >= 500 ? kMessageInternal : kMessageMalformedRequest;
  }
}

bool is_under_api(std::string_view path) { return path == "/api" || path.starts_with("/api/"); }

// The plain text a pattern starts with: up to its first special character,
// less the character a quantifier there applies to. Nothing for a pattern
// with alternatives.
std::string literal_prefix(std::string_view pattern) {
  if (pattern.find('|') != std::string_view::npos) return {};
  const std::size_t special = pattern.find_first_of("\\^$.?*+()[]{}");
  if (special == std::string_view::npos) return std::string(pattern);
  std::string_view prefix = pattern.substr(0, special);
  // "/items?" also matches "/item", so the "s" must not be required and the prefix is "/item".
  // "/items/(\d+)" keeps "/items/".
  if (!prefix.empty() && std::string_view("?*+{").find(pattern[special]) != std::string_view::npos) {
    prefix.remove_suffix(1);
  }
  return std::string(prefix);
}

}  // namespace

HttpServer::HttpServer(ServerLimits limits) : limits_(limits), reserved_prefixes_(kDefaultReservedPrefixes) {
  get("/api/health",
      [](const Request&, Response& res) {
        respond_json(res, nlohmann::json{{"ok", true}});
      },
      {.immediate = true});
}

// The engine's hooks hold this, so its threads must be joined before the members go.
HttpServer::~HttpServer() { stop(); }

void HttpServer::add(std::string method, const std::string& pattern, Handler handler, RouteOptions options,
                     bool has_body) {
  Handler wrapped = guarded(std::move(handler));
  // The type check ends up outermost and runs before the handler; what it throws is caught in
  // handle(), not by guarded().
  if (has_body) wrapped = with_json_body(std::move(wrapped));
  std::string prefix = literal_prefix(pattern);
  // True only for a pattern without special characters, which find_route() can compare as plain
  // text. "/a.json" is not literal because of its ".".
  const bool is_literal = prefix == pattern;
  routes_.push_back(
      {std::move(method), std::regex(pattern), std::move(prefix), is_literal, std::move(wrapped), options});
}

void HttpServer::get(const std::string& pattern, Handler handler, RouteOptions options) {
  add("GET", pattern, std::move(handler), options, false);
}
void HttpServer::post(const std::string& pattern, Handler handler, RouteOptions options) {
  add("POST", pattern, std::move(handler), options, true);
}
void HttpServer::put(const std::string& pattern, Handler handler, RouteOptions options) {
  add("PUT", pattern, std::move(handler), options, true);
}
void HttpServer::patch(const std::string& pattern, Handler handler, RouteOptions options) {
  add("PATCH", pattern, std::move(handler), options, true);
}
void HttpServer::del(const std::string& pattern, Handler handler, RouteOptions options) {
  add("DELETE", pattern, std::move(handler), options, true);
}

// is_reserved() expects a slash right after the prefix: stored as "/files/", it would miss
// "/files/x", so it is cut to "/files". A lone "/" stays.
void HttpServer::reserve_prefix(std::string prefix) {
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  reserved_prefixes_.push_back(std::move(prefix));
}

bool HttpServer::is_reserved(std::string_view path) const {
  for (const std::string& prefix : reserved_prefixes_) {
    if (!path.starts_with(prefix)) continue;
    // "/sync" reserves itself and "/sync/x" but not "/syncing"; a longer prefix may still match,
    // so the loop goes on.
    if (path.size() == prefix.size() || path[prefix.size()] == '/') return true;
  }
  return false;
}

// Once a site is set, GET and HEAD outside the reserved prefixes go to it before any route is
// tried, so a GET route elsewhere needs reserve_prefix(). Null turns the site off.
void HttpServer::serve_ui(std::shared_ptr<const StaticSite> site) { site_ = std::move(site); }

// The first registered route that fits wins, and HEAD is looked up as GET. path_known becomes true
// when a path fits even if the method does not, and is otherwise left alone.
const HttpServer::Route* HttpServer::find_route(const Request& req, std::vector<std::string>* matches,
                                                bool* path_known) const {
  const std::string_view method = req.method == "HEAD" ? std::string_view("GET") : std::string_view(req.method);
  std::smatch match;
  for (const Route& route : routes_) {
    if (route.is_literal) {
      if (req.path != route.literal_prefix) continue;
    } else if (!req.path.starts_with(route.literal_prefix) || !std::regex_match(req.path, match, route.pattern)) {
      continue;
    }
    if (path_known) *path_known = true;
    if (route.method != method) continue;
    if (matches) {
      matches->clear();
      if (route.is_literal) {
        matches->push_back(req.path);
      } else {
        // Copied as strings because match only points into req.path.
        for (const auto& group : match) matches->push_back(group.str());
      }
    }
    return &route;
  }
  return nullptr;
}

// Repeats the choices of handle(), so change both together. A request without a route only gets a
// short error, hence immediate; immediate also wins when a route sets blocking too.
HandlerLane HttpServer::lane_of(const Request& req) const {
  // Files and refusals are answered without the database.
  if (req.method == "OPTIONS" || (site_ && (req.method == "GET" || req.method == "HEAD") && !is_reserved(req.path))) {
    return HandlerLane::immediate;
  }
  const Route* route = find_route(req, nullptr, nullptr);
  if (!route || route->options.immediate) return HandlerLane::immediate;
  return route->options.blocking ? HandlerLane::blocking : HandlerLane::worker;
}

void HttpServer::handle(Request& req, Response& res) const {
  try {
    if (req.method == "OPTIONS") {
      answer_preflight(req, res);
      return;
    }
    // Set first, so they stay on whatever answer follows, errors included,
    // and the UI can read the error text of a cross-origin failure.
    apply_cors_headers(req, res);
    if (std::find(kKnownMethods.begin(), kKnownMethods.end(), req.method) == kKnownMethods.end()) {
      respond_error(res, ApiError::bad_request(kMessageMalformedRequest));
      return;
    }
    if (site_ && (req.method == "GET" || req.method == "HEAD") && !is_reserved(req.path)) {
      // The UI's own path rules decode it: the raw form still tells an
      // encoded "/" from a real one.
      site_->serve(std::string_view(req.target).substr(0, req.target.find('?')), res);
      return;
    }
    bool path_known = false;
    const Route* route = find_route(req, &req.matches, &path_known);
    if (!route) {
      respond_json(res, nlohmann::json{{"error", message_for_status(404, is_under_api(req.path))}}, 404);
      return;
    }
    route->handler(req, res);
  } catch (...) {
    // Route handlers catch their own exceptions, so this is reached from the steps around them,
    // such as the site or the JSON type check.
    log_failure(req, "exception outside a route handler");
    respond_error(res, ApiError::internal());
  }
}

void HttpServer::refuse(int status, const Request& req, Response& res) const {
  // The method is empty when the request was refused before it was read; that answer goes without
  // CORS headers.
  if (!req.method.empty()) apply_cors_headers(req, res);
  respond_json(res, nlohmann::json{{"error", message_for_status(status, is_under_api(req.path))}}, status);
}

int HttpServer::start(const std::string& host, int port) {
  if (engine_) throw std::logic_error("server already started");
  EngineHooks hooks{
      [this](const Request& req) { return lane_of(req); },
      [this](Request& req, Response& res) { handle(req, res); },
      [this](int status, const Request& req, Response& res) { refuse(status, req, res); },
  };
  auto engine = std::make_unique<HttpEngine>(limits_, std::move(hooks));
  // If this throws, engine_ stays empty and start() can be tried again. Requests may arrive before
  // the assignment below, so the hooks must not use engine_.
  const int bound = engine->start(host, port);
  engine_ = std::move(engine);
  return bound;
}

void HttpServer::stop() {
  // Lets the destructor follow an earlier stop(); resetting engine_ afterwards allows a new
  // start().
  if (!engine_) return;
  engine_->stop();
  engine_.reset();
}

}  // namespace tessel::backend
