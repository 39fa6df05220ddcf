/*
 * Shapes a stored release into two JSON objects: a full manifest with download address and
 * signature, and a shorter summary that can also say there is no release. Both write missing notes
 * as null, so the key is present either way.
 */
#include "backend/ota/manifest_json.h"

#include "backend/ota/ota_paths.h"
#include "backend/util/iso_time.h"

namespace tessel::backend {

namespace {

nlohmann::json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

// Starts with a slash and uses the same archive name as the file on disk.
std::string bundle_download_path(std::uint64_t sequence) {
  return "/api/ota/bundles/" + OtaPaths::archive_name(sequence);
}

// The origin is put directly before the path, so it should not end with a slash.
nlohmann::json update_manifest_json(const Release& release, const std::string& origin) {
  return {
      {"version", release.version},
      {"sequence", release.sequence},
      {"url", origin + bundle_download_path(release.sequence)},
      {"signature", release.signature},
      {"min_binary_version", release.min_binary_version},
      {"notes", text_or_null(release.notes)},
      {"pub_date", format_iso_utc(release.published_at_ms)},
      {"mandatory", release.mandatory},
      {"bundle_size", release.bundle_size},
      {"build_id", release.build_id},
      {"commit", release.commit},
      {"channel", release.channel},
  };
}

nlohmann::json web_manifest_json(const std::optional<Release>& release) {
  if (!release) {
    // Carries the same keys as the answer for an existing release, so a reader can test
    // `available` without checking which keys exist.
    return {{"available", false}, {"version", nullptr}, {"sequence", nullptr}, {"build_id", nullptr},
            {"note", nullptr},    {"commit", nullptr},  {"size", nullptr}};
  }
  return {{"available", true},
          {"version", release->version},
          {"sequence", release->sequence},
          {"build_id", release->build_id},
          {"note", text_or_null(release->notes)},
          {"commit", release->commit},
          {"size", release->bundle_size}};
}

}  // namespace tessel::backend
