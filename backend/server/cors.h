// Cross-origin rules. The desktop host's pages live on "tessel://localhost"
// and call the backend on another origin; development pages run on
// http://localhost:* or http://127.0.0.1:*. No other origin gets CORS headers,
// so browsers keep every other site's pages away from the API.
#pragma once

#include "backend/server/http_message.h"

#include <string_view>

namespace tessel::backend {

bool is_allowed_origin(std::string_view origin);

// Adds the CORS headers of an ordinary answer when the request's origin is
// allowed. Returns whether it was.
bool apply_cors_headers(const Request& req, Response& res);

// Answers a preflight (OPTIONS) request: 204, and the allow-lists only for an
// allowed origin.
void answer_preflight(const Request& req, Response& res);

}  // namespace tessel::backend
