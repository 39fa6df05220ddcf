// One HTTP GET (libcurl on Linux, loaded on first use; WinHTTP on Windows),
// with the limits the updater needs: a time limit, a body limit, only
// http(s) (redirects too), an early look at the status and announced length,
// and a callback per received chunk.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/updater/clock.h"
#include "host/updater/settings.h"
#include "host/updater/update_error.h"

namespace tessel::updater {

struct HttpGet {
  std::string url;
  HeaderFields headers;
  std::chrono::milliseconds timeout{15'000};
  bool https_only = false;
  std::string ca_file;  // empty: the system's store
  uint64_t max_body_bytes = 0;
  // Once the final answer's headers are in: an error here ends the transfer
  // at once (e.g. a status or an announced length that will be refused).
  std::function<std::optional<Error>(long status, std::optional<uint64_t> announced_length)> on_headers;
  // The error for a body that grew past `max_body_bytes`.
  std::function<Error(uint64_t received)> on_body_too_large;
  // After each received chunk, with its bytes (already appended to the body).
  std::function<void(std::string_view chunk, uint64_t received, std::optional<uint64_t> announced_length)> on_chunk;
};

struct HttpAnswer {
  long status = 0;
  std::string body;
};

// Failures to send or receive are "network error: …"; the callbacks' errors
// come back as they were made.
Result<HttpAnswer> http_get(const HttpGet& request, const Cancellation& cancellation);

// Resolves `reference` (absolute, or relative to `base`) with the URL parser
// the transfers use; the parser's message in `error` when it fails.
std::optional<std::string> resolve_url(const std::string& base, const std::string& reference, std::string& error);
// Whether `url` parses and uses http or https; the parser's message otherwise.
std::optional<std::string> url_problem(const std::string& url);
// The path of `url` ("/bundles/x.tar.gz"); empty when it does not parse.
std::string url_path(const std::string& url);
// `url` with `name=value` appended to its query, both form-encoded (space as
// "+", everything but letters, digits and "-._~" as %xx); the parser's
// message in `error` when `url` does not parse.
std::optional<std::string> append_query_parameter(const std::string& url, const std::string& name,
                                                  const std::string& value, std::string& error);

}  // namespace tessel::updater
