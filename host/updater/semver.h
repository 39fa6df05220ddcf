// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) as the update
// server and the host name them: strict parsing and precedence.
#pragma once

#include <compare>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessel::updater {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  // Dot-separated identifiers; a numeric one compares as a number.
  std::vector<std::variant<uint64_t, std::string>> prerelease;
  // Build metadata takes no part in precedence and is not kept.
};

// Precedence: numbers first, then a release above any of its pre-releases,
// then pre-release identifiers one by one (numeric below alphanumeric).
std::strong_ordering compare(const SemVer& a, const SemVer& b);

inline constexpr std::size_t kMaxVersionLength = 256;

// The version, or the parser's message in `error`.
std::optional<SemVer> parse_semver(std::string_view text, std::string& error);

}  // namespace tessel::updater
