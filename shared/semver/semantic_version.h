// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]): strict parsing
// and precedence, for the host's own version, a bundle's version and the
// lowest host version a bundle runs on, on both sides of an update.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessel {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // Dot-separated identifiers; a numeric one compares as a number. Build
  // metadata takes no part in precedence and is dropped.
  std::vector<std::variant<std::uint64_t, std::string>> prerelease;
};

inline constexpr std::size_t kMaxVersionLength = 256;

// Nothing when `text` is not a semantic version (no "v" prefix, no leading
// zeros, no missing parts); then `error`, when given, holds the reason.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text, std::string* error = nullptr);

// Numbers first, then a release above its pre-releases, then the
// pre-release identifiers one by one (numeric below alphanumeric).
std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace tessel
