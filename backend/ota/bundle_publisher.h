// Publishing a UI bundle: pack the folder, sign the archive with the update
// server's key, record the release. What `tessel-backend publish` runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "backend/ota/channel_name.h"
#include "backend/ota/ota_paths.h"
#include "backend/ota/release_store.h"
#include "backend/store/database.h"
#include "backend/util/clock.h"

namespace tessel::backend {

// The host version of this build: a bundle survives the host's restart only
// while its minimum host version equals the host's own.
inline constexpr const char* kDefaultMinBinaryVersion = "0.2.1";
// The updater refuses larger archives.
inline constexpr std::uint64_t kMaxBundleBytes = 512ull * 1024 * 1024;
inline constexpr std::size_t kMaxNotesBytes = 16 * 1024;

struct PublishRequest {
  std::filesystem::path folder;  // the built UI, holding index.html
  std::string version;
  std::string min_binary_version = kDefaultMinBinaryVersion;
  std::optional<std::string> notes;
  std::string channel = kDefaultChannel;
  bool mandatory = false;
  std::optional<std::string> build_id;  // default: from the publish time
};

// The first thing wrong with the request's values (the folder is checked
// when publishing), or nothing.
std::optional<std::string> publish_request_problem(const PublishRequest& request);

struct PublishedBundle {
  Release release;
  std::filesystem::path archive;
  std::filesystem::path signature_file;
  std::string public_key;  // base64, what the host must be built with
};

// Needs the release table (ReleaseStore::migrations) in `db`. The signing
// key is created on first use. The sequence is the publish time in ms, or
// one above the newest release when that is not earlier. Throws
// std::runtime_error; nothing is recorded then and no file is left behind.
PublishedBundle publish_bundle(Database& db, const OtaPaths& paths, const Clock& clock, const PublishRequest& request);

}  // namespace tessel::backend
