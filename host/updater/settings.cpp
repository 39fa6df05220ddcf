/*
 * Turns a JSON object into UpdaterSettings and checks it. parse_updater_settings starts from the
 * struct's defaults, walks the members and stops at the first unknown name or wrong type. It then
 * passes the result to validate_settings, which holds the rules on values and on members that
 * depend on one another. build_settings fills the same struct from constants and does not call
 * that check itself.
 */
#include "host/updater/settings.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

#include "host/updater/build_config.h"

namespace tessel::updater {
namespace {

using nlohmann::json;

Error bad_member(const std::string& name, const char* expected) {
  return Error::configuration("setting `" + name + "` must be " + expected);
}

std::optional<uint64_t> as_unsigned(const json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
  return std::nullopt;
}

std::optional<uint32_t> as_u32(const json& value) {
  const auto number = as_unsigned(value);
  // Refused rather than cut down: 4294967296 would otherwise become 0.
  if (!number || *number > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*number);
}

bool is_token_char(char c) {
  // The cast matters because isalnum is undefined for negative char values, which bytes above 0x7F
  // can be.
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

// Returns an empty string when the field is acceptable, else the problem, which names the header
// but does not repeat its value.
std::string header_field_problem(std::string_view name, std::string_view value) {
  if (name.empty() || name.size() > 256 || !std::all_of(name.begin(), name.end(), is_token_char))
    return "invalid header name \"" + std::string(name.substr(0, 64)) + "\"";
  if (value.size() > 8192) return "header " + std::string(name) + " is too long";
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Refusing CR and LF keeps a value from starting a header line of its own. Tab is allowed, and
    // so are bytes from 0x80 up.
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) return "header " + std::string(name) + " holds a control character";
  }
  return {};
}

bool uses_https(std::string_view url) {
  if (url.size() < 8) return false;
  std::string scheme(url.substr(0, 8));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "https://";
}

Result<UpdaterSettings> parse_updater_settings(const json& object) {
  if (!object.is_object()) return Error::configuration("updater settings missing");
  UpdaterSettings settings;
  // A new setting needs both an entry here and a branch below: without the entry its name is
  // refused, without the branch its value is silently ignored.
  static const std::set<std::string> known = {"endpoint",
                                              "pubkey",
                                              "require_https",
                                              "headers",
                                              "channel",
                                              "max_bundle_size",
                                              "max_retries",
                                              "max_retained_versions",
                                              "confirmation_policy",
                                              "rollback_policy",
                                              "binary_cache_policy"};
  for (const auto& [name, value] : object.items()) {
    if (!known.count(name)) return Error::configuration("unknown setting `" + name.substr(0, 64) + "`");
    // A null leaves the default in place. The name is checked first, so an unknown member is
    // refused even when null.
    if (value.is_null()) continue;
    if (name == "endpoint") {
      if (!value.is_string()) return bad_member(name, "a string");
      settings.endpoint = value.get<std::string>();
    } else if (name == "pubkey") {
      if (!value.is_string()) return bad_member(name, "a string");
      settings.pubkey = value.get<std::string>();
    } else if (name == "require_https") {
      if (!value.is_boolean()) return bad_member(name, "a boolean");
      settings.require_https = value.get<bool>();
    } else if (name == "headers") {
      if (!value.is_object()) return bad_member(name, "an object of strings");
      for (const auto& [field, text] : value.items()) {
        if (!text.is_string()) return bad_member(name, "an object of strings");
        // Only stored here; validate_settings checks the characters and lengths.
        settings.headers[field] = text.get<std::string>();
      }
    } else if (name == "channel") {
      if (!value.is_string()) return bad_member(name, "a string");
      settings.channel = value.get<std::string>();
    } else if (name == "max_bundle_size") {
      const auto number = as_unsigned(value);
      if (!number) return bad_member(name, "an unsigned integer");
      settings.max_bundle_size = *number;
    } else if (name == "max_retries" || name == "max_retained_versions") {
      const auto number = as_u32(value);
      if (!number) return bad_member(name, "an unsigned 32-bit integer");
      (name == "max_retries" ? settings.max_retries : settings.max_retained_versions) = *number;
    } else if (name == "confirmation_policy") {
      // The size test refuses extra members, and contains has to come before the lookup, since
      // reading a missing key of a const json is undefined. {"grace_period": 3} gives the
      // grace_period mode with 3.
      if (value == "single_launch") {
        settings.confirmation_policy = {ConfirmationMode::single_launch, 0};
      } else if (value.is_object() && value.size() == 1 && value.contains("grace_period") &&
                 as_u32(value["grace_period"])) {
        settings.confirmation_policy = {ConfirmationMode::grace_period, *as_u32(value["grace_period"])};
      } else {
        return bad_member(name, "\"single_launch\" or {\"grace_period\": n}");
      }
    } else if (name == "rollback_policy") {
      // The text must match exactly, case included; a value that is not a string equals none of
      // them and ends in the error.
      if (value == "latest_confirmed") settings.rollback_policy = RollbackPolicy::latest_confirmed;
      else if (value == "immediate_previous_confirmed")
        settings.rollback_policy = RollbackPolicy::immediate_previous_confirmed;
      else if (value == "embedded_only") settings.rollback_policy = RollbackPolicy::embedded_only;
      else return bad_member(name, "latest_confirmed, immediate_previous_confirmed or embedded_only");
    } else if (name == "binary_cache_policy") {
      if (value == "keep_compatible") settings.binary_cache_policy = BinaryCachePolicy::keep_compatible;
      else if (value == "discard_on_upgrade") settings.binary_cache_policy = BinaryCachePolicy::discard_on_upgrade;
      else if (value == "never_discard") settings.binary_cache_policy = BinaryCachePolicy::never_discard;
      else return bad_member(name, "keep_compatible, discard_on_upgrade or never_discard");
    }
  }
  // Runs after the loop because the HTTPS rule needs both endpoint and require_https, whichever
  // comes first.
  if (auto valid = validate_settings(settings); !valid) return valid.error();
  return settings;
}

Result<void> validate_settings(const UpdaterSettings& settings) {
  if (settings.endpoint.empty()) return Error::configuration("endpoint missing");
  if (settings.require_https && !uses_https(settings.endpoint))
    return Error::configuration("endpoint must use HTTPS: " + settings.endpoint);
  for (const auto& [name, value] : settings.headers) {
    if (auto problem = header_field_problem(name, value); !problem.empty()) return Error::configuration(problem);
  }
  // Zero is refused, so it cannot serve as a way to ask for no limit.
  if (settings.max_bundle_size == 0) return Error::configuration("max_bundle_size must be above 0");
  return success();
}

// Fields not set here keep the defaults of UpdaterSettings, so changing a default changes these
// settings as well.
UpdaterSettings build_settings() {
  UpdaterSettings settings;
  settings.endpoint = kBuildEndpoint;
  settings.pubkey = kBuildPublicKey;
  settings.require_https = false;
  return settings;
}

}  // namespace tessel::updater
