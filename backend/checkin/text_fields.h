// Text members of check-in request bodies: trimmed, and limited in UTF-16
// code units like the forms that send them.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::backend::checkin {

struct TextRule {
  const char* missing;   // absent, null or empty after trimming (required texts)
  const char* too_long;  // more than max_units after trimming
  const char* invalid;   // not a text
  std::size_t max_units;
};

// The trimmed text; nothing when the member is absent or null. An empty
// text stays empty.
std::optional<std::string> optional_text(const nlohmann::json& body, std::string_view name, const TextRule& rule);

// As optional_text, but absent, null or empty is refused with rule.missing.
std::string required_text(const nlohmann::json& body, std::string_view name, const TextRule& rule);

}  // namespace tessel::backend::checkin
