/*
 * Turns a JSON answer into an UpdateManifest, or into an error naming the first problem met. Size
 * is checked before parsing, then nesting depth and the outer type, then the required members and
 * last the optional ones. The read helpers write through an out parameter and report through
 * Result, so a failure returns early and a partly filled manifest never leaves the function.
 */
#include "host/updater/manifest.h"

#include <nlohmann/json.hpp>

#include "shared/semver/semantic_version.h"

namespace tessel::updater {
namespace {

using nlohmann::json;

Result<void> read_string(const json& object, const char* name, std::string& out) {
  const auto it = object.find(name);
  if (it == object.end()) return Error::manifest(std::string("missing member `") + name + "`");
  if (!it->is_string()) return Error::manifest(std::string("member `") + name + "` must be a string");
  out = it->get<std::string>();
  return success();
}

// An explicit null counts as absent and leaves out untouched, whereas read_string refuses null as
// not being a string.
Result<void> read_optional_string(const json& object, const char* name, std::optional<std::string>& out) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return success();
  if (!it->is_string()) return Error::manifest(std::string("member `") + name + "` must be a string");
  out = it->get<std::string>();
  return success();
}

// 18446744073709551615 passes; one more no longer fits, is parsed as a floating-point number and
// is refused, as is 3.0.
std::optional<uint64_t> as_unsigned(const json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
  return std::nullopt;
}

}  // namespace

Result<UpdateManifest> parse_update_manifest(std::string_view body, uint64_t max_bytes) {
  if (body.size() > max_bytes) return Error::manifest("answer larger than " + std::to_string(max_bytes) + " bytes");
  bool too_deep = false;
  // Returning false makes the parser discard the value but read on, so the flag carries the result
  // out. A value inside 17 nested arrays is reported at depth 17 and sets it, while one inside 16
  // passes.
  const json::parser_callback_t limit_depth = [&too_deep](int depth, json::parse_event_t, json&) {
    if (depth > kMaxManifestDepth) too_deep = true;
    return !too_deep;
  };
  json parsed;
  try {
    parsed = json::parse(body.begin(), body.end(), limit_depth);
  } catch (const json::exception& error) {
    return Error::manifest(error.what());
  }
  // Comes before the object test, since discarding values may have changed what parsed holds and
  // would give a misleading error.
  if (too_deep) return Error::manifest("nested deeper than " + std::to_string(kMaxManifestDepth) + " levels");
  if (!parsed.is_object()) return Error::manifest("not a JSON object");

  UpdateManifest manifest;
  if (auto r = read_string(parsed, "version", manifest.version); !r) return r.error();
  std::string version_error;
  // Only the syntax matters here: the parsed version is dropped and the manifest keeps the text as
  // sent.
  if (!parse_semantic_version(manifest.version, &version_error))
    return Error::manifest("member `version` is not a semantic version: " + version_error);
  const auto sequence = parsed.find("sequence");
  if (sequence == parsed.end()) return Error::manifest("missing member `sequence`");
  const auto sequence_value = as_unsigned(*sequence);
  if (!sequence_value) return Error::manifest("member `sequence` must be an unsigned 64-bit integer");
  manifest.sequence = *sequence_value;
  if (auto r = read_string(parsed, "url", manifest.url); !r) return r.error();
  if (auto r = read_string(parsed, "signature", manifest.signature); !r) return r.error();
  if (auto r = read_string(parsed, "min_binary_version", manifest.min_binary_version); !r) return r.error();

  if (auto r = read_optional_string(parsed, "notes", manifest.notes); !r) return r.error();
  if (auto r = read_optional_string(parsed, "pub_date", manifest.pub_date); !r) return r.error();
  if (auto r = read_optional_string(parsed, "build_id", manifest.build_id); !r) return r.error();
  if (auto r = read_optional_string(parsed, "commit", manifest.commit); !r) return r.error();
  if (const auto it = parsed.find("mandatory"); it != parsed.end() && !it->is_null()) {
    if (!it->is_boolean()) return Error::manifest("member `mandatory` must be a boolean");
    manifest.mandatory = it->get<bool>();
  }
  // Stays empty when absent or null, so a caller can tell an unannounced size from a size of 0.
  if (const auto it = parsed.find("bundle_size"); it != parsed.end() && !it->is_null()) {
    const auto size = as_unsigned(*it);
    if (!size) return Error::manifest("member `bundle_size` must be an unsigned integer");
    manifest.bundle_size = *size;
  }
  return manifest;
}

}  // namespace tessel::updater
