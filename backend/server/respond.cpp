/*
 * Writes JSON, error and empty answers into a Response, with errors taking the same path as
 * ordinary JSON.
 */
#include "backend/server/respond.h"

namespace tessel::backend {

namespace {
constexpr const char* kJsonContentType = "application/json; charset=utf-8";
}

std::string dump_json(const nlohmann::json& value) {
  // The -1 keeps the output on one line, and false leaves non-ASCII text unescaped.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void respond_json(Response& res, const nlohmann::json& value, int status) {
  res.status = status;
  res.headers.erase("Content-Type");  // an error may replace a half-built answer
  res.set_content(dump_json(value), kJsonContentType);
}

void respond_error(Response& res, const ApiError& error) {
  respond_json(res, nlohmann::json{{"error", error.message()}}, error.status());
  if (error.retry_after()) res.set_header("Retry-After", std::to_string(error.retry_after()->count()));
}

void respond_no_content(Response& res) {
  // Headers set earlier stay; only status and body change.
  res.status = 204;
  res.body.clear();
}

}  // namespace tessel::backend
