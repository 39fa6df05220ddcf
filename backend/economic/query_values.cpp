/*
 * Reads whole numbers from query parameters, telling an absent or empty value apart from a
 * malformed one, which throws.
 */
#include "backend/economic/query_values.h"

#include <charconv>
#include <string>

#include "backend/server/api_error.h"

namespace tessel::backend::economic {

std::optional<int> optional_query_int(const Request& req, const char* name, int low, int high, const char* message) {
  if (!req.has_param(name)) return std::nullopt;
  const std::string text = req.get_param_value(name);
  if (text.empty()) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first foreign character, so "12a" is caught by the end check, while
  // overflow and text without digits set `error`.
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw ApiError::bad_request(message);
  }
  return value;
}

// The fallback is returned as given, without a range check.
int query_int(const Request& req, const char* name, int fallback, int low, int high, const char* message) {
  return optional_query_int(req, name, low, high, message).value_or(fallback);
}

}  // namespace tessel::backend::economic
