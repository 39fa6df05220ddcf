/*
 * Checks that a Content-Type header names JSON in UTF-8. The media type is compared first, then
 * the parameters are walked one at a time, and only a charset can cause a refusal.
 */
#include "backend/server/content_types.h"

#include <algorithm>
#include <cctype>

namespace tessel::backend {

namespace {

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  // The cast to unsigned char matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// `Application/JSON; charset="UTF-8"` passes and `application/json; charset=gbk` fails. A header
// without parameters passes as well.
bool is_json_content_type(std::string_view header) {
  const auto semicolon = header.find(';');
  if (lower_ascii(trim_spaces(header.substr(0, semicolon))) != "application/json") return false;
  std::string_view parameters = semicolon == std::string_view::npos ? "" : header.substr(semicolon + 1);
  while (!parameters.empty()) {
    const auto end = parameters.find(';');
    const std::string_view parameter = trim_spaces(parameters.substr(0, end));
    parameters = end == std::string_view::npos ? "" : parameters.substr(end + 1);
    const auto equals = parameter.find('=');
    // Other parameters, and pieces without "=", are skipped.
    if (equals == std::string_view::npos || lower_ascii(trim_spaces(parameter.substr(0, equals))) != "charset") {
      continue;
    }
    std::string_view value = trim_spaces(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (lower_ascii(value) != "utf-8") return false;
  }
  return true;
}

}  // namespace tessel::backend
