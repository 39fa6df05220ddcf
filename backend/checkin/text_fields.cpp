#include "backend/checkin/text_fields.h"

#include "backend/checkin/text_rules.h"
#include "backend/server/api_error.h"

namespace tessel::backend::checkin {

namespace {
// Far above any limit, so white space around a text cannot make work.
constexpr std::size_t kMaxRawBytes = 16 * 1024;
}  // namespace

std::optional<std::string> optional_text(const nlohmann::json& body, std::string_view name, const TextRule& rule) {
  const auto found = body.find(name);
  if (found == body.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw ApiError::bad_request(rule.invalid);
  const auto& raw = found->get_ref<const std::string&>();
  if (raw.size() > kMaxRawBytes) throw ApiError::bad_request(rule.too_long);
  std::string text = trim_text(raw);
  if (utf16_length(text) > rule.max_units) throw ApiError::bad_request(rule.too_long);
  return text;
}

std::string required_text(const nlohmann::json& body, std::string_view name, const TextRule& rule) {
  std::optional<std::string> text = optional_text(body, name, rule);
  if (!text || text->empty()) throw ApiError::bad_request(rule.missing);
  return *text;
}

}  // namespace tessel::backend::checkin
