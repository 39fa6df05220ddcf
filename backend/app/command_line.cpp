/*
 * Turns the program's arguments and a few environment variables into one ParsedCommandLine. The
 * first argument decides the path: an update server or account command is handed whole to its own
 * parser, and anything else is read as server flags. Flags are collected first and the environment
 * fills gaps afterwards, so a flag wins over its variable. Bad input leaves as a UsageError, so a
 * result that is returned has passed the checks made here.
 */
#include "backend/app/command_line.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "backend/auth/user_store.h"
#include "backend/ota/ota_command_line.h"

namespace tessel::backend {

namespace {

constexpr std::size_t kMaxDefaultPasswordBytes = 1024;

// Length and digits are tested before std::stoi, which would throw its own exception on text or on
// a number too large for int. "99999" is converted and then fails the range test, while "123456"
// and "-1" become -1 and fail the same way. "0" passes, as it asks for any free port.
int parse_port(const std::string& text) {
  const bool digits_only = !text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  const int port = digits_only ? std::stoi(text) : -1;
  if (port < 0 || port > 65535) throw UsageError("--port needs a number from 0 to 65535, not '" + text + "'");
  return port;
}

// Whole seconds from 1 to an hour: tests sample every second, a real machine
// every minute.
std::chrono::milliseconds parse_sample_seconds(const std::string& text, const std::string& source) {
  // Four digits are enough for 3600. Text that fails this test becomes 0, which the range test
  // below refuses together with a typed 0. `source` puts the flag or the variable in the message,
  // whichever supplied the text.
  const bool digits_only = !text.empty() && text.size() <= 4 && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  const int seconds = digits_only ? std::stoi(text) : 0;
  if (seconds < 1 || seconds > 3600) {
    throw UsageError(source + " needs a whole number of seconds from 1 to 3600, not '" + text + "'");
  }
  // The conversion to milliseconds is implicit and exact: "60" gives 60000 ms.
  return std::chrono::seconds(seconds);
}

// Whole seconds from 1 to a day: tests run the auto-archive job every second.
std::chrono::milliseconds parse_auto_archive_seconds(const std::string& text) {
  // Five digits here, since the upper limit 86400 has five. "99999" still converts and is then
  // refused by range.
  const bool digits_only = !text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  const int seconds = digits_only ? std::stoi(text) : 0;
  if (seconds < 1 || seconds > 86400) {
    throw UsageError("--auto-archive-seconds needs a whole number of seconds from 1 to 86400, not '" + text + "'");
  }
  return std::chrono::seconds(seconds);
}

// Treats an environment variable that is set but empty as if it were unset.
std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

// Neither value means no default account, which is allowed. Just one of them is an error, so that
// a forgotten half is noticed at startup and not at the first sign-in.
std::optional<DefaultAccount> default_account(std::optional<std::string> email, std::optional<std::string> password) {
  if (!email && !password) return std::nullopt;
  if (!email || !password) {
    throw UsageError(
        "the default account needs both an e-mail and a password (--default-email and "
        "--default-password, or TESSEL_DEFAULT_EMAIL and TESSEL_DEFAULT_PASSWORD)");
  }
  // The trimmed address is what gets checked and stored, while the error message quotes the text
  // as it was given.
  const std::string trimmed = trim_email(*email);
  if (!is_plausible_email(trimmed)) throw UsageError("the default account e-mail '" + *email + "' is not valid");
  if (password->size() > kMaxDefaultPasswordBytes) throw UsageError("the default account password is too long");
  return DefaultAccount{trimmed, *password};
}

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& args, const EnvironmentLookup& env) {
  ParsedCommandLine parsed;
  // Commands are recognised only as the first argument. Later on, a bare word such as "account" is
  // refused by CommandFlags as an unexpected argument.
  if (!args.empty() && is_ota_command(args.front())) {
    parsed.ota_command = parse_ota_command(args);
    return parsed;
  }
  if (!args.empty() && is_account_command(args.front())) {
    parsed.account_command = parse_account_command(args);
    return parsed;
  }
  std::optional<std::string> email;
  std::optional<std::string> password;
  bool has_data = false;
  bool has_sample_seconds = false;

  CommandFlags flags(args, 0);
  while (flags.next()) {
    const std::string& flag = flags.name();
    if (flags.is_help()) {
      // Parsing goes on after a help flag, so "--help --bogus" still fails with a UsageError.
      parsed.show_help = true;
      continue;
    }
    if (flag == "--port") {
      parsed.options.port = parse_port(flags.value());
    } else if (flag == "--data") {
      parsed.options.data_dir = flags.non_empty_value();
      has_data = true;
    } else if (flag == "--ui") {
      parsed.options.ui_dir = flags.non_empty_value();
    } else if (flag == "--host") {
      parsed.options.host = flags.non_empty_value();
    } else if (flag == "--default-email") {
      email = flags.non_empty_value();
    } else if (flag == "--default-password") {
      password = flags.non_empty_value();
    } else if (flag == "--sample-seconds") {
      parsed.options.monitor.sample_interval = parse_sample_seconds(flags.value(), "--sample-seconds");
      has_sample_seconds = true;
    } else if (flag == "--auto-archive-seconds") {
      parsed.options.auto_archive_interval = parse_auto_archive_seconds(flags.value());
    } else if (flag == "--test-controls") {
      // Without this test "--test-controls=false" would switch the controls on, because the value
      // would be ignored.
      if (flags.has_inline_value()) throw UsageError("--test-controls takes no value");
      parsed.options.monitor.test_controls = true;
    } else {
      throw UsageError("unknown option '" + flag + "'");
    }
  }
  // Help returns before the check for --data, so it can be asked for on its own.
  if (parsed.show_help) return parsed;
  if (!has_data) throw UsageError("--data DIR is required (the folder that holds tessel.db)");

  // The variable is not even read when the flag was given, so a malformed variable cannot fail a
  // start that does not need it.
  if (!has_sample_seconds) {
    if (const auto seconds = non_empty(env("TESSEL_SAMPLE_SECONDS"))) {
      parsed.options.monitor.sample_interval = parse_sample_seconds(*seconds, "TESSEL_SAMPLE_SECONDS");
    }
  }
  // Each half falls back separately: an e-mail from the flag may be paired with a password from
  // the environment.
  if (!email) email = non_empty(env("TESSEL_DEFAULT_EMAIL"));
  if (!password) password = non_empty(env("TESSEL_DEFAULT_PASSWORD"));
  parsed.options.default_account = default_account(std::move(email), std::move(password));
  return parsed;
}

// The defaults are written out as text here, so a change to kDefaultPort, kDefaultHost or an
// interval has to be repeated in this string.
std::string usage_text() {
  return "usage: tessel-backend --data DIR [--port 3001] [--host 127.0.0.1] [--ui DIR]\n"
         "                      [--default-email E --default-password P]\n"
         "                      [--sample-seconds 60] [--auto-archive-seconds 600] [--test-controls]\n"
         "\n"
         "  --data DIR              folder of the SQLite database tessel.db (created if missing)\n"
         "  --port N                port to listen on; 0 picks a free one (default 3001)\n"
         "  --host H                address to listen on (default 127.0.0.1)\n"
         "  --ui DIR                serve the built UI (ui/dist) at /\n"
         "  --default-email E       account seeded into an empty database\n"
         "  --default-password P    its initial password\n"
         "  --sample-seconds N      how often this machine's figures are sampled (default 60)\n"
         "  --auto-archive-seconds N  how often projects' automatic archiving runs (default 600)\n"
         "  --test-controls         for tests and demos only: lets the signed-in user mark the\n"
         "                          home-sensor QR code scanned and set its authorisation state\n"
         "\n"
         "Environment: TESSEL_DEFAULT_EMAIL, TESSEL_DEFAULT_PASSWORD, TESSEL_SAMPLE_SECONDS (used when\n"
         "the flags are absent;\n"
         "development values in config/dev.env).\n"
         "\n" +
         ota_usage_text() + "\n" + account_usage_text();
}

}  // namespace tessel::backend
