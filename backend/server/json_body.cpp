/*
 * Turns a request body into a JSON value and then reads typed members out of it, throwing each
 * refusal as a bad_request. The typed readers look names up through one helper, so absent and null
 * mean the same to all of them. Callers supply the texts for missing and invalid members, while
 * parse failures use fixed ones.
 */
#include "backend/server/json_body.h"

#include "backend/server/api_error.h"

namespace tessel::backend {

namespace {

// Unrelated to the library's exceptions, so parse_json can answer excess depth with its own
// message.
struct NestingTooDeep {};

// The pointer refers into `object`, so it is valid only while that value lives unchanged.
const nlohmann::json* member(const nlohmann::json& object, std::string_view name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

}  // namespace

nlohmann::json parse_json(std::string_view body, int max_depth) {
  // The library parses iteratively, so depth is a policy limit here (and
  // protects whoever walks the value recursively later), not a stack guard.
  const nlohmann::json::parser_callback_t limit_depth = [max_depth](int depth, nlohmann::json::parse_event_t event,
                                                                    nlohmann::json&) {
    const bool opens =
        event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
    // The outermost container starts at depth 0: with max_depth 2, [[1]] passes and [[[1]]] throws
    // at depth 2.
    if (opens && depth >= max_depth) throw NestingTooDeep{};
    return true;
  };
  try {
    return nlohmann::json::parse(body.begin(), body.end(), limit_depth);
  } catch (const NestingTooDeep&) {
    throw ApiError::bad_request(kMessageNestingTooDeep);
  } catch (const nlohmann::json::exception&) {
    throw ApiError::bad_request(kMessageMalformedRequest);
  }
}

nlohmann::json parse_json_object(std::string_view body, int max_depth) {
  nlohmann::json value = parse_json(body, max_depth);
  // Valid JSON such as [] or null is refused here.
  if (!value.is_object()) throw ApiError::bad_request(kMessageMalformedRequest);
  return value;
}

std::string required_string(const nlohmann::json& object, std::string_view name, const FieldMessages& messages,
                            std::size_t max_bytes) {
  std::optional<std::string> value = optional_string(object, name, messages, max_bytes);
  // Only absent, null or "" count as missing; a wrong type or excess length has already thrown
  // `invalid`.
  if (!value || value->empty()) throw ApiError::bad_request(std::string(messages.missing));
  return *value;
}

std::optional<std::string> optional_string(const nlohmann::json& object, std::string_view name,
                                           const FieldMessages& messages, std::size_t max_bytes) {
  const nlohmann::json* value = member(object, name);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) throw ApiError::bad_request(std::string(messages.invalid));
  const auto& text = value->get_ref<const std::string&>();
  // Counts UTF-8 bytes, not characters: a limit of 30 holds ten three-byte Chinese characters.
  if (text.size() > max_bytes) throw ApiError::bad_request(std::string(messages.invalid));
  return text;
}

bool optional_bool(const nlohmann::json& object, std::string_view name, bool fallback, const FieldMessages& messages) {
  const nlohmann::json* value = member(object, name);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) throw ApiError::bad_request(std::string(messages.invalid));
  return value->get<bool>();
}

std::optional<std::int64_t> optional_integer(const nlohmann::json& object, std::string_view name,
                                             const FieldMessages& messages) {
  const nlohmann::json* value = member(object, name);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_integer()) {
    // Non-negative numbers are parsed as unsigned; without this test 9223372036854775808 would
    // turn negative in the conversion below.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      throw ApiError::bad_request(std::string(messages.invalid));
    }
    return value->get<std::int64_t>();
  }
  // Reached by 1.0 too, since the library stores it as floating point.
  throw ApiError::bad_request(std::string(messages.invalid));
}

}  // namespace tessel::backend
