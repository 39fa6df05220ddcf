/*
 * Decides whether a Range header selects part of a body. choose_range() falls back to the whole
 * body for a header it cannot parse, and reports a well-formed range as unsatisfiable when no byte
 * of the body matches it.
 */
#include "backend/server/byte_ranges.h"

#include <charconv>
#include <optional>

namespace tessel::backend {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A number too large for 64 bits gives nullopt, so its header is ignored like any malformed one.
std::optional<std::uint64_t> parse_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeChoice choose_range(std::string_view header, std::uint64_t size) {
  RangeChoice whole;
  header = trim(header);
  constexpr std::string_view kUnit = "bytes=";
  if (header.size() < kUnit.size()) return whole;
  // Letters match in either case, so "Bytes=0-9" is accepted too.
  for (std::size_t i = 0; i < kUnit.size(); ++i) {
    if ((header[i] | 0x20) != kUnit[i] && header[i] != kUnit[i]) return whole;
  }
  const std::string_view set = trim(header.substr(kUnit.size()));
  if (set.find(',') != std::string_view::npos) return whole;

  const std::size_t dash = set.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view first_text = trim(set.substr(0, dash));
  const std::string_view last_text = trim(set.substr(dash + 1));

  RangeChoice unsatisfiable{RangeChoice::Kind::unsatisfiable};
  if (first_text.empty()) {
    // "-N": the last N bytes.
    const auto suffix = parse_number(last_text);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return unsatisfiable;
    // With size 1000, "-300" gives 700 to 999, and "-5000" is cut to 0 to 999.
    const std::uint64_t length = std::min(*suffix, size);
    return {RangeChoice::Kind::partial, size - length, size - 1};
  }
  const auto first = parse_number(first_text);
  if (!first) return whole;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    const auto given = parse_number(last_text);
    // An end before the start, as in "5-2", is malformed and not unsatisfiable.
    if (!given || *given < *first) return whole;
    last = std::min(last, *given);
  }
  // With size 1000, "900-2000" becomes 900 to 999, but "1000-" starts past the end. An empty body
  // satisfies no range.
  if (*first >= size) return unsatisfiable;
  return {RangeChoice::Kind::partial, *first, last};
}

}  // namespace tessel::backend
