/*
 * Turns version text into numbers and identifiers, and ranks two parsed versions. Parsing works
 * from the right end inwards: build metadata is cut off first, then the pre-release, and what
 * remains must be three numbers. A failure at any step writes its reason and returns nothing, so a
 * half-filled version never gets out. The ranking looks at the parsed fields alone and relies on
 * the parser having stored digit-only identifiers as numbers.
 */
#include "shared/semver/semantic_version.h"

#include <algorithm>
#include <optional>

namespace tessel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

std::optional<uint64_t> parse_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  // A lone "0" passes; "01" does not.
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so the value never wraps. With 1844674407370955161 so far, a
    // digit 5 gives exactly UINT64_MAX and passes; for a digit 6 the bound drops to
    // 1844674407370955160 and the number is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// True for empty text as well; the caller passes identifiers that split_identifiers has already
// found non-empty.
bool all_digits(std::string_view text) {
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

// Splits "a.b.c" into identifiers; fails on empty ones or bad characters.
bool split_identifiers(std::string_view text, std::vector<std::string_view>& out) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // Without a further dot the count is npos, which takes the rest. A trailing dot leaves an
    // empty last part, refused like the one in "a..b".
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (!is_identifier_char(c)) return false;
    out.push_back(part);
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text, std::string* error) {
  std::string ignored;
  std::string& reason = error ? *error : ignored;
  if (text.empty()) {
    reason = "empty version";
    return std::nullopt;
  }
  if (text.size() > kMaxVersionLength) {
    reason = "version longer than " + std::to_string(kMaxVersionLength) + " characters";
    return std::nullopt;
  }
  std::string_view core = text;
  std::string_view prerelease;
  bool has_prerelease = false;
  std::string_view build;
  // The plus must be cut before the dash is sought, since build metadata may hold hyphens:
  // "1.0.0+a-b" has no pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    std::vector<std::string_view> ignored;
    if (!split_identifiers(build, ignored)) {
      reason = "invalid build metadata in \"" + std::string(text) + "\"";
      return std::nullopt;
    }
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    prerelease = core.substr(dash + 1);
    core = core.substr(0, dash);
    // Kept apart from the text so that "1.2.3-", whose pre-release is empty, fails below and does
    // not pass as a release.
    has_prerelease = true;
  }

  SemanticVersion version;
  uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  const char* names[] = {"major", "minor", "patch"};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = core.find('.', start);
    const bool last = i == 2;
    if (!last && dot == std::string_view::npos) {
      reason = "expected MAJOR.MINOR.PATCH in \"" + std::string(text) + "\"";
      return std::nullopt;
    }
    const std::string_view part = last ? core.substr(start) : core.substr(start, dot - start);
    const auto number = parse_number(part);
    if (!number) {
      reason = std::string("invalid ") + names[i] + " version number \"" + std::string(part) + "\" in \"" +
               std::string(text) + "\"";
      return std::nullopt;
    }
    *fields[i] = *number;
    start = dot + 1;
  }

  if (has_prerelease) {
    std::vector<std::string_view> identifiers;
    if (!split_identifiers(prerelease, identifiers)) {
      reason = "invalid pre-release in \"" + std::string(text) + "\"";
      return std::nullopt;
    }
    for (std::string_view identifier : identifiers) {
      // "01" is refused here for its leading zero, while "0a" is stored as text.
      if (all_digits(identifier)) {
        const auto number = parse_number(identifier);
        if (!number) {
          reason = "invalid numeric pre-release identifier \"" + std::string(identifier) + "\"";
          return std::nullopt;
        }
        version.prerelease.emplace_back(*number);
      } else {
        version.prerelease.emplace_back(std::string(identifier));
      }
    }
  }
  return version;
}

std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; std::is_neq(c)) return c;
  if (auto c = a.minor <=> b.minor; std::is_neq(c)) return c;
  if (auto c = a.patch <=> b.patch; std::is_neq(c)) return c;
  // True ranks above false, so the side without identifiers is greater, and two releases are
  // equal. Left to the size comparison at the end, a release would rank lowest.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    // A release ranks above its pre-releases.
    return a.prerelease.empty() <=> b.prerelease.empty();
  }
  const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto& x = a.prerelease[i];
    const auto& y = b.prerelease[i];
    if (x.index() != y.index()) return x.index() <=> y.index();  // numeric (0) below text (1)
    if (x.index() == 0) {
      if (auto c = std::get<0>(x) <=> std::get<0>(y); std::is_neq(c)) return c;
    } else {
      const int c = std::get<1>(x).compare(std::get<1>(y));
      if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
  }
  // All shared identifiers are equal, so the longer list wins: "alpha" is below "alpha.1".
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace tessel
