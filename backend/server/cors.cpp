/*
 * Decides which web origins may read the server's answers and writes the matching CORS headers.
 * Both ordinary answers and preflights go through apply_cors_headers(), so they share one origin
 * check.
 */
#include "backend/server/cors.h"

#include <algorithm>
#include <cctype>

namespace tessel::backend {

namespace {

constexpr std::string_view kAppOrigin = "tessel://localhost";
constexpr std::string_view kLoopbackOrigins[] = {"http://localhost", "http://127.0.0.1"};
// The sync client adds x-user-agent; WebKit needs every header listed
// explicitly ("*" does not cover authorization there).
constexpr const char* kAllowedHeaders = "authorization, content-type, x-user-agent";
constexpr const char* kAllowedMethods = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
// A browser may reuse a preflight answer for ten minutes.
constexpr const char* kPreflightMaxAgeSeconds = "600";

// ":" followed by 1 to 5 digits.
bool is_port_suffix(std::string_view rest) {
  // Two to six characters with the colon: ":8080" passes, ":" and ":123456" do not.
  if (rest.size() < 2 || rest.size() > 6 || rest.front() != ':') return false;
  return std::all_of(rest.begin() + 1, rest.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

bool is_allowed_origin(std::string_view origin) {
  if (origin == kAppOrigin) return true;
  for (std::string_view base : kLoopbackOrigins) {
    // The prefix alone is not enough, as a longer host name could begin the same way; what follows
    // must be empty or a port.
    if (!origin.starts_with(base)) continue;
    const std::string_view rest = origin.substr(base.size());
    if (rest.empty() || is_port_suffix(rest)) return true;
  }
  return false;
}

bool apply_cors_headers(const Request& req, Response& res) {
  // Set before any check, since the answer depends on the origin even when none is allowed; a
  // cache must not reuse it across origins.
  res.set_header("Vary", "Origin");
  if (!req.has_header("Origin")) return false;
  const std::string origin = req.get_header_value("Origin");
  if (!is_allowed_origin(origin)) return false;
  res.set_header("Access-Control-Allow-Origin", origin);
  return true;
}

void answer_preflight(const Request& req, Response& res) {
  res.status = 204;
  if (!apply_cors_headers(req, res)) return;
  res.set_header("Access-Control-Allow-Methods", kAllowedMethods);
  res.set_header("Access-Control-Allow-Headers", kAllowedHeaders);
  res.set_header("Access-Control-Max-Age", kPreflightMaxAgeSeconds);
}

}  // namespace tessel::backend
