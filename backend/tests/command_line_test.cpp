// Flags and environment of tessel-backend.
#include <gtest/gtest.h>

#include <map>

#include "backend/app/command_line.h"

namespace tessel::backend {
namespace {

// Checks how program arguments and environment variables become options, and which combinations
// are refused. The environment is handed to the parser as a lookup function, so the tests never
// touch the real process environment; this helper builds one from a map, which the lambda owns,
// and answers nullopt for names not in it. The tests cover the two ways to write a flag, the
// defaults with the order of precedence, and the mistakes that must throw.
EnvironmentLookup environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(CommandLine, ReadsEveryFlagInBothForms) {
  // Mixes `--flag value` with `--flag=value` in one call. The email loses its surrounding blanks
  // but keeps its capitals.
  const ParsedCommandLine parsed =
      parse_command_line({"--port", "4000", "--data=/tmp/d", "--ui", "/tmp/ui", "--host=0.0.0.0", "--default-email",
                          " Admin@Tessel.Local ", "--default-password=pw", "--auto-archive-seconds=2"},
                         environment({}));
  EXPECT_EQ(parsed.options.port, 4000);
  EXPECT_EQ(parsed.options.data_dir, "/tmp/d");
  EXPECT_EQ(parsed.options.ui_dir, std::filesystem::path("/tmp/ui"));
  EXPECT_EQ(parsed.options.host, "0.0.0.0");
  ASSERT_TRUE(parsed.options.default_account);
  EXPECT_EQ(parsed.options.default_account->email, "Admin@Tessel.Local");
  EXPECT_EQ(parsed.options.default_account->password, "pw");
  EXPECT_EQ(parsed.options.auto_archive_interval, std::chrono::seconds(2));
}

TEST(CommandLine, DefaultsAndEnvironmentFillTheGaps) {
  // Only `--data` is given, as it has no default; every other value checked below comes from the
  // parser.
  const ParsedCommandLine plain = parse_command_line({"--data", "d"}, environment({}));
  EXPECT_EQ(plain.options.port, 3001);
  EXPECT_EQ(plain.options.host, "127.0.0.1");
  EXPECT_FALSE(plain.options.ui_dir);
  EXPECT_FALSE(plain.options.default_account);
  EXPECT_EQ(plain.options.auto_archive_interval, std::chrono::minutes(10));

  const auto env = environment({{"TESSEL_DEFAULT_EMAIL", "env@tessel.test"}, {"TESSEL_DEFAULT_PASSWORD", "env-pw"}});
  const ParsedCommandLine from_env = parse_command_line({"--data", "d"}, env);
  ASSERT_TRUE(from_env.options.default_account);
  EXPECT_EQ(from_env.options.default_account->email, "env@tessel.test");

  // Precedence is settled per value, not per pair: the password comes from the flag while the
  // email still comes from the environment.
  const ParsedCommandLine flag_wins = parse_command_line({"--data", "d", "--default-password", "flag-pw"}, env);
  EXPECT_EQ(flag_wins.options.default_account->email, "env@tessel.test");
  EXPECT_EQ(flag_wins.options.default_account->password, "flag-pw");

  // Empty variables count as unset.
  EXPECT_FALSE(
      parse_command_line({"--data", "d"}, environment({{"TESSEL_DEFAULT_EMAIL", ""}, {"TESSEL_DEFAULT_PASSWORD", ""}}))
          .options.default_account);
  // Asking for help works without `--data`, which would otherwise be a usage error.
  EXPECT_TRUE(parse_command_line({"--help"}, environment({})).show_help);
}

TEST(CommandLine, MistakesAreUsageErrors) {
  // The first four lists are about `--data` itself: absent, without a value, or empty. The others
  // all include a valid `--data d`, so only the remaining arguments can cause the error. Among
  // them are a port one above the 16-bit range, a number too large for 64 bits, an email without
  // its password, and an interval one second longer than a day.
  const std::vector<std::vector<std::string>> mistakes = {
      {},
      {"--port", "3001"},
      {"--data"},
      {"--data", ""},
      {"--data", "d", "--port", "http"},
      {"--data", "d", "--port", "65536"},
      {"--data", "d", "--port", "-1"},
      {"--data", "d", "--port", "99999999999999999999"},
      {"--data", "d", "--port="},
      {"--data", "d", "--verbose"},
      {"--data", "d", "extra"},
      {"--data", "d", "--default-email", "admin@tessel.local"},
      {"--data", "d", "--default-email", "not-an-email", "--default-password", "pw"},
      {"--data", "d", "--ui="},
      {"--data", "d", "--auto-archive-seconds", "0"},
      {"--data", "d", "--auto-archive-seconds", "86401"},
      {"--data", "d", "--auto-archive-seconds", "1.5"},
  };
  for (const auto& args : mistakes) {
    // Joined into one line so that a failure shows which list was accepted.
    std::string joined;
    for (const auto& arg : args) joined += arg + " ";
    EXPECT_THROW(parse_command_line(args, environment({})), UsageError) << joined;
  }
  // Half of the default account in the environment is a mistake too.
  EXPECT_THROW(parse_command_line({"--data", "d"}, environment({{"TESSEL_DEFAULT_PASSWORD", "pw"}})), UsageError);
}

}  // namespace
}  // namespace tessel::backend
