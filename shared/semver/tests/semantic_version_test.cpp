/*
 * Checks the parser and the ranking together through tables of version strings: pairs in rising
 * order, then texts that must be refused with a reason.
 */
#include "shared/semver/semantic_version.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel {
namespace {

TEST(SemanticVersion, OrdersByPrecedence) {
  const struct {
    const char* lower;
    const char* higher;
  } ordered[] = {
      {"0.2.0", "0.2.1"},
      {"0.9.9", "0.10.0"},
      {"0.2.1", "1.0.0"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.2", "1.0.0-alpha.10"},
      {"1.0.0-2", "1.0.0-11"},
      {"1.0.0-11", "1.0.0-a"},
      {"1.0.0", "18446744073709551615.0.0"},
  };
  // Each pair is compared both ways and the lower one with itself, so an ordering that is right in
  // one direction only still fails.
  for (const auto& pair : ordered) {
    SCOPED_TRACE(std::string(pair.lower) + " < " + pair.higher);
    const auto lower = parse_semantic_version(pair.lower);
    const auto higher = parse_semantic_version(pair.higher);
    // Stops the test before an empty optional would be dereferenced below.
    ASSERT_TRUE(lower && higher);
    EXPECT_TRUE(std::is_lt(compare(*lower, *higher)));
    EXPECT_TRUE(std::is_gt(compare(*higher, *lower)));
    EXPECT_TRUE(std::is_eq(compare(*lower, *lower)));
  }
  // Build metadata takes no part.
  EXPECT_TRUE(std::is_eq(compare(*parse_semantic_version("0.2.1+build.7"), *parse_semantic_version("0.2.1"))));
}

TEST(SemanticVersion, RefusesWhatIsNotASemanticVersionAndSaysWhy) {
  // 18446744073709551616 is one above the largest 64-bit value, and the last entry exceeds the
  // length limit by its six-character prefix.
  for (const std::string& bad :
       {std::string(""), std::string("0.2"), std::string("v0.2.1"), std::string("01.2.3"), std::string("1.2.3-"),
        std::string("1.2.3-01"), std::string("1.2.3+"), std::string("1.2.3.4"), std::string("1..3"),
        std::string("1.2.x"), std::string("1.2.3-a..b"), std::string("18446744073709551616.0.0"), std::string(" 1.2.3"),
        std::string("1.2.3 "), "1.2.3-" + std::string(kMaxVersionLength, 'a')}) {
    std::string error;
    EXPECT_FALSE(parse_semantic_version(bad, &error)) << "'" << bad << "'";
    EXPECT_FALSE(error.empty()) << "'" << bad << "'";
  }
  // Pins the exact wording once: the message names the failing field, the offending part and the
  // whole text.
  std::string error;
  parse_semantic_version("1.x.3", &error);
  EXPECT_EQ(error, "invalid minor version number \"x\" in \"1.x.3\"");
}

}  // namespace
}  // namespace tessel
