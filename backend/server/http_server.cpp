#include "backend/server/http_server.h"

#include <sys/socket.h>

#include <chrono>
#include <stdexcept>

#include "backend/server/api_error.h"
#include "backend/server/content_types.h"
#include "backend/server/cors.h"
#include "backend/server/respond.h"
#include "backend/util/log.h"

namespace tessel::backend {

namespace {

using HandlerResponse = httplib::Server::HandlerResponse;

// "/sync/…" and "/write-checkpoint2.json" are what the sync client asks the
// sync service for; they must never fall back to the UI page either.
const std::vector<std::string> kDefaultReservedPrefixes = {"/api", "/sync", "/write-checkpoint2.json"};

void log_failure(const httplib::Request& req, std::string_view cause) {
  log_line("[backend]", req.method + " " + req.path + " failed: " + std::string(cause));
}

httplib::Server::Handler guarded(HttpServer::Handler handler) {
  return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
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

// Reads the body through the library's content reader so the size cap also
// holds for chunked bodies, which the library itself does not limit.
httplib::Server::HandlerWithContentReader with_capped_body(httplib::Server::Handler handler,
                                                           std::size_t max_body_bytes) {
  return [handler = std::move(handler), max_body_bytes](const httplib::Request& req, httplib::Response& res,
                                                        const httplib::ContentReader& read_content) {
    // HTTP/1.1: a request without either header has no body.
    const bool has_body = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
    // Only JSON is read, and insisting on its type keeps other web pages
    // out: a cross-site request can send a text/plain or form body without
    // asking first, but must ask (a CORS preflight) to declare JSON. A
    // DELETE takes its arguments from the path, so only a body needs a type.
    const bool has_content = req.has_header("Transfer-Encoding") ||
                             (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
    if ((req.method != "DELETE" || has_content) && !is_json_content_type(req.get_header_value("Content-Type"))) {
      respond_error(res, ApiError::unsupported_media_type());
      return;
    }
    // The API speaks JSON only; the library cannot hand a multipart body to
    // a plain reader (it throws), so refuse it up front.
    if (req.is_multipart_form_data()) {
      respond_error(res, ApiError::bad_request(kMessageMalformedRequest));
      return;
    }
    std::string body;
    bool too_large = false;
    const bool complete = !has_body || read_content([&](const char* data, std::size_t length) {
      if (length > max_body_bytes - body.size()) {
        too_large = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (!complete) {
      // The library sets 413 itself when the announced length is too large.
      too_large = too_large || res.status == 413;
      respond_error(res, too_large ? ApiError::too_large() : ApiError::bad_request(kMessageMalformedRequest));
      return;
    }
    httplib::Request with_body = req;
    with_body.body = std::move(body);
    handler(with_body, res);
  };
}

const char* message_for_status(int status, bool under_api) {
  switch (status) {
    case 404: return under_api ? kMessageUnknownApi : kMessageNotFound;
    case 413: return kMessageBodyTooLarge;
    case 401: return kMessageNotSignedIn;
    case 403: return kMessageForbidden;
    default: return status >= 500 ? kMessageInternal : kMessageMalformedRequest;
  }
}

}  // namespace

HttpServer::HttpServer(ServerLimits limits)
    : limits_(limits), reserved_prefixes_(kDefaultReservedPrefixes) {
  const std::size_t threads = limits_.worker_threads;
  server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_.set_payload_max_length(limits_.max_body_bytes);
  server_.set_read_timeout(limits_.read_timeout);
  server_.set_write_timeout(limits_.write_timeout);
  server_.set_keep_alive_timeout(limits_.keep_alive_timeout.count());
  server_.set_keep_alive_max_count(limits_.keep_alive_max_requests);

  // The library's default adds SO_REUSEPORT, which lets a second backend
  // bind the same port and silently take half the requests. SO_REUSEADDR
  // alone still allows a quick restart.
  server_.set_socket_options([](socket_t socket) {
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
  server_.set_pre_routing_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request& req, httplib::Response& res) { return before_routing(req, res); }));
  server_.set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request& req, httplib::Response& res) { return fill_empty_error(req, res); }));
  // Last line of defence; route handlers are already guarded.
  server_.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        log_failure(req, "exception outside a route handler");
        respond_error(res, ApiError::internal());
      });

  get("/api/health", [](const httplib::Request&, httplib::Response& res) {
    respond_json(res, nlohmann::json{{"ok", true}});
  });
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::get(const std::string& pattern, Handler handler) {
  server_.Get(pattern, guarded(std::move(handler)));
}
void HttpServer::post(const std::string& pattern, Handler handler) {
  server_.Post(pattern, with_capped_body(guarded(std::move(handler)), limits_.max_body_bytes));
}
void HttpServer::put(const std::string& pattern, Handler handler) {
  server_.Put(pattern, with_capped_body(guarded(std::move(handler)), limits_.max_body_bytes));
}
void HttpServer::patch(const std::string& pattern, Handler handler) {
  server_.Patch(pattern, with_capped_body(guarded(std::move(handler)), limits_.max_body_bytes));
}
void HttpServer::del(const std::string& pattern, Handler handler) {
  server_.Delete(pattern, with_capped_body(guarded(std::move(handler)), limits_.max_body_bytes));
}

void HttpServer::reserve_prefix(std::string prefix) {
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  reserved_prefixes_.push_back(std::move(prefix));
}

bool HttpServer::is_reserved(std::string_view path) const {
  for (const std::string& prefix : reserved_prefixes_) {
    if (!path.starts_with(prefix)) continue;
    if (path.size() == prefix.size() || path[prefix.size()] == '/') return true;
  }
  return false;
}

void HttpServer::serve_ui(std::shared_ptr<const StaticSite> site) { site_ = std::move(site); }

HandlerResponse HttpServer::before_routing(const httplib::Request& req, httplib::Response& res) {
  if (req.method == "OPTIONS") {
    answer_preflight(req, res);
    return HandlerResponse::Handled;
  }
  // Headers set here stay on whatever answer follows, errors included, so
  // the UI can read the error text of a cross-origin failure.
  apply_cors_headers(req, res);
  if (site_ && (req.method == "GET" || req.method == "HEAD") && !is_reserved(req.path)) {
    site_->serve(req.path, res);
    return HandlerResponse::Handled;
  }
  return HandlerResponse::Unhandled;
}

HandlerResponse HttpServer::fill_empty_error(const httplib::Request& req, httplib::Response& res) {
  // Answers written by handlers already carry their JSON error.
  if (!res.body.empty() || res.content_provider_) return HandlerResponse::Unhandled;
  const bool under_api = req.path == "/api" || req.path.starts_with("/api/");
  respond_json(res, nlohmann::json{{"error", message_for_status(res.status, under_api)}}, res.status);
  return HandlerResponse::Handled;
}

int HttpServer::start(const std::string& host, int port) {
  if (serving_thread_.joinable()) throw std::logic_error("server already started");
  const int bound = port == 0 ? server_.bind_to_any_port(host) : (server_.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) +
                             " (address in use or not available)");
  }
  serving_ended_ = false;
  serving_thread_ = std::thread([this] {
    server_.listen_after_bind();
    serving_ended_ = true;
  });
  // stop() is only effective once the library marks itself running.
  while (!server_.is_running() && !serving_ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

void HttpServer::stop() {
  if (!serving_thread_.joinable()) return;
  server_.stop();
  serving_thread_.join();
}

}  // namespace tessel::backend
