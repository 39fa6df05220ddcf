// The JSON the update server answers with.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backend/ota/release_store.h"

namespace tessel::backend {

// "/api/ota/bundles/<sequence>.tar.gz"
std::string bundle_download_path(std::uint64_t sequence);

// The update manifest of a check: version, sequence, url (absolute, on
// `origin` such as "http://127.0.0.1:3001"), signature (the minisign
// signature text), min_binary_version, notes, pub_date, mandatory,
// bundle_size, build_id, commit, channel.
nlohmann::json update_manifest_json(const Release& release, const std::string& origin);

// The browser's manifest: available, version, sequence, build_id, note,
// commit, size; all but `available` null when nothing is published.
nlohmann::json web_manifest_json(const std::optional<Release>& release);

}  // namespace tessel::backend
