/*
 * Turns version text into three numbers plus pre-release identifiers, and orders two such versions
 * by Semantic Versioning precedence. The parser cuts off the build metadata first, then the
 * pre-release, then splits what is left into three numbers; one malformed piece refuses the whole
 * text. Build metadata is checked but not kept, so "1.0.0+a" and "1.0.0+b" compare equal. The
 * comparison relies on the parser storing digit-only identifiers as numbers and the others as
 * strings.
 */
#include "backend/ota/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace tessel::backend {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part: digits only, no leading zero unless it is "0", fits 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  std::uint64_t value = 0;
  // from_chars reports a value beyond 64 bits as an error, so 18446744073709551616 is refused
  // instead of wrapping to 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and empty text gives one empty part; the
// callers' checks then refuse them. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_identifier_char);
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (text.empty() || text.size() > kMaxVersionLength) return std::nullopt;
  std::string_view core = text;
  std::string_view prerelease;
  // The plus is looked for before the dash because build metadata may contain dashes: in
  // "1.0.0+a-b" the "b" is no pre-release.
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    for (const std::string_view part : split_dots(core.substr(plus + 1))) {
      if (!is_identifier(part)) return std::nullopt;
    }
    core = core.substr(0, plus);
  }
  // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-rc-1" has the
  // single identifier "rc-1".
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    prerelease = core.substr(dash + 1);
    if (prerelease.empty()) return std::nullopt;
    core = core.substr(0, dash);
  }

  const std::vector<std::string_view> numbers = split_dots(core);
  if (numbers.size() != 3) return std::nullopt;
  SemanticVersion version;
  const auto major = parse_number(numbers[0]);
  const auto minor = parse_number(numbers[1]);
  const auto patch = parse_number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;

  if (!prerelease.empty()) {
    for (const std::string_view part : split_dots(prerelease)) {
      if (!is_identifier(part)) return std::nullopt;
      // Digit-only identifiers follow the number rules, so "rc.01" is refused while "rc.0a" passes
      // as text.
      if (std::all_of(part.begin(), part.end(), is_digit)) {
        const auto number = parse_number(part);
        if (!number) return std::nullopt;
        version.prerelease.emplace_back(*number);
      } else {
        version.prerelease.emplace_back(std::string(part));
      }
    }
  }
  return version;
}

std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b) {
  if (const auto order = a.major <=> b.major; order != 0) return order;
  if (const auto order = a.minor <=> b.minor; order != 0) return order;
  if (const auto order = a.patch <=> b.patch; order != 0) return order;
  // A release ranks above any of its pre-releases.
  if (a.prerelease.empty() && b.prerelease.empty()) return std::strong_ordering::equal;
  if (a.prerelease.empty()) return std::strong_ordering::greater;
  if (b.prerelease.empty()) return std::strong_ordering::less;
  const std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const auto& left = a.prerelease[i];
    const auto& right = b.prerelease[i];
    if (left.index() != right.index()) {
      // Numeric identifiers rank below alphanumeric ones.
      return left.index() == 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Both sides are of the same kind here. Numbers compare by value, so "rc.9" is below "rc.10";
    // text compares character by character, so "rc9" is above "rc10".
    if (const auto order = left <=> right; order != 0) return order;
  }
  // With all shared identifiers equal, the longer list wins: "1.0.0-rc" is below "1.0.0-rc.1".
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace tessel::backend
