#include "backend/checkin/request_values.h"

#include <charconv>

#include "backend/checkin/checkin_messages.h"
#include "backend/server/api_error.h"

namespace tessel::backend::checkin {

std::int64_t path_id(const Request& req, std::size_t index, const std::string& not_found_message) {
  if (index >= req.matches.size()) throw ApiError::not_found(not_found_message);
  const std::string text = req.matches[index];
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || id <= 0) {
    throw ApiError::not_found(not_found_message);
  }
  return id;
}

Day query_day(const Request& req, const char* name, Day fallback) {
  const std::string text = req.get_param_value(name);
  if (text.empty()) return fallback;
  const auto day = parse_day(text);
  if (!day) throw ApiError::bad_request(kMessageBadDate);
  return *day;
}

Day query_month(const Request& req, const char* name, Day fallback) {
  const std::string text = req.get_param_value(name);
  if (text.empty()) return month_range(fallback).first;
  const auto month = parse_month(text);
  if (!month) throw ApiError::bad_request(kMessageBadMonth);
  return *month;
}

}  // namespace tessel::backend::checkin
