// Reading JSON request bodies: parse within limits, then pick typed members,
// every failure an ApiError with a Chinese text.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "backend/server/server_limits.h"

namespace tessel::backend {

// Parses `body` as JSON. Malformed text, invalid UTF-8 or a nesting deeper
// than `max_depth` → ApiError bad_request.
nlohmann::json parse_json(std::string_view body, int max_depth = kMaxJsonDepth);

// As parse_json, and the value must be an object.
nlohmann::json parse_json_object(std::string_view body, int max_depth = kMaxJsonDepth);

// What to tell the user when a member is absent (or empty, for required
// texts) and when it has the wrong type or shape.
struct FieldMessages {
  std::string_view missing;
  std::string_view invalid;
};

// A text member that must be present and non-empty, at most `max_bytes` long.
std::string required_string(const nlohmann::json& object, std::string_view name, const FieldMessages& messages,
                            std::size_t max_bytes);

// A text member that may be absent or null.
std::optional<std::string> optional_string(const nlohmann::json& object, std::string_view name,
                                           const FieldMessages& messages, std::size_t max_bytes);

// A boolean member; absent or null gives `fallback`.
bool optional_bool(const nlohmann::json& object, std::string_view name, bool fallback, const FieldMessages& messages);

// An integer member; absent or null gives nothing. Fractions are refused.
std::optional<std::int64_t> optional_integer(const nlohmann::json& object, std::string_view name,
                                             const FieldMessages& messages);

}  // namespace tessel::backend
