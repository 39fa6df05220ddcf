/*
 * Turns the raw text of an update check into typed values, throwing a bad request at the first one
 * that does not fit. A missing parameter is accepted, while one that is present must be well
 * formed.
 */
#include "backend/ota/check_query.h"

#include <algorithm>
#include <charconv>

#include "backend/ota/channel_name.h"
#include "backend/server/api_error.h"

namespace tessel::backend {

namespace {

bool is_platform_token(std::string_view text) {
  return !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

std::optional<std::string> parameter(const Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

}  // namespace

std::optional<std::uint64_t> parse_sequence(std::string_view text) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer texts are refused
  // even when they only have leading zeros.
  if (text.empty() || text.size() > 20 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Catches 20-digit numbers that are too large, such as 99999999999999999999.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string channel_parameter(const Request& req) {
  const auto channel = parameter(req, "channel");
  // Only a missing channel gets the default; an empty one fails the name check below.
  if (!channel) return kDefaultChannel;
  if (!is_channel_name(*channel)) throw ApiError::bad_request(kMessageBadChannel);
  return *channel;
}

CheckQuery parse_check_query(std::string_view sequence_text, const Request& req) {
  CheckQuery query;
  const auto sequence = parse_sequence(sequence_text);
  if (!sequence) throw ApiError::bad_request(kMessageBadSequence);
  query.current_sequence = *sequence;

  if (const auto version = parameter(req, "binary_version")) {
    query.binary_version = parse_semantic_version(*version);
    if (!query.binary_version) throw ApiError::bad_request(kMessageBadBinaryVersion);
  }
  // The values are checked and then dropped, so they do not reach the query.
  for (const char* name : {"platform", "arch"}) {
    if (const auto value = parameter(req, name); value && !is_platform_token(*value)) {
      throw ApiError::bad_request(kMessageBadPlatform);
    }
  }
  query.channel = channel_parameter(req);
  return query;
}

}  // namespace tessel::backend
