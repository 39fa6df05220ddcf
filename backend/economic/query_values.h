// Query parameters of the economic reads, checked strictly: a value that is
// present but malformed is a 400 with its own message, never a default.
#pragma once

#include "backend/server/http_message.h"

#include <optional>

namespace tessel::backend::economic {

// The integer `name` in [low, high]; `fallback` when absent or empty.
int query_int(const Request& req, const char* name, int fallback, int low, int high, const char* message);

// The integer `name`, nothing when absent or empty.
std::optional<int> optional_query_int(const Request& req, const char* name, int low, int high, const char* message);

}  // namespace tessel::backend::economic
