// The updater's settings: fixed by the build (build_settings), checked once
// when the updater starts. Missing settings, a missing endpoint, or a plain
// HTTP endpoint while HTTPS is required stop the updater, and the host.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/updater/update_error.h"

namespace tessel::updater {

enum class ConfirmationMode { single_launch, grace_period };

struct ConfirmationPolicy {
  ConfirmationMode mode = ConfirmationMode::single_launch;
  uint32_t grace_starts = 0;  // grace_period: starts tolerated while unconfirmed
};

enum class RollbackPolicy { latest_confirmed, immediate_previous_confirmed, embedded_only };
enum class BinaryCachePolicy { keep_compatible, discard_on_upgrade, never_discard };

using HeaderFields = std::map<std::string, std::string>;

inline constexpr uint64_t kDefaultMaxBundleSize = 512ull * 1024 * 1024;

struct UpdaterSettings {
  // Check address; "{{current_sequence}}" is replaced by the active sequence.
  std::string endpoint;
  // minisign public key, base64 (56 characters). Empty: no update verifies.
  std::string pubkey;
  bool require_https = true;
  HeaderFields headers;
  std::optional<std::string> channel;
  uint64_t max_bundle_size = kDefaultMaxBundleSize;
  uint32_t max_retries = 3;
  uint32_t max_retained_versions = 2;
  ConfirmationPolicy confirmation_policy;
  RollbackPolicy rollback_policy = RollbackPolicy::latest_confirmed;
  BinaryCachePolicy binary_cache_policy = BinaryCachePolicy::discard_on_upgrade;

  // Limits of the protocol, settings so tests can shrink them.
  std::chrono::milliseconds check_timeout{15'000};
  std::chrono::milliseconds download_timeout{300'000};
  uint64_t max_manifest_size = 1024 * 1024;
  // A small gzip can unpack to a huge tree: bound the unpacked bundle too.
  uint64_t max_unpacked_size = 2ull * 1024 * 1024 * 1024;
  uint32_t max_archive_entries = 100'000;
  // Extra trust anchors (PEM file) for a self-hosted update server; empty:
  // the system's certificate store.
  std::string ca_file;
};

// Reads the settings object ({"endpoint": …, "pubkey": …, "require_https":
// false, "confirmation_policy": "single_launch" | {"grace_period": n}, …}).
// Unknown members are refused so a misspelt setting cannot pass silently.
Result<UpdaterSettings> parse_updater_settings(const nlohmann::json& object);

// The refusals to start, and headers that could split a request.
Result<void> validate_settings(const UpdaterSettings& settings);

// The settings this host was built with (TESSEL_UPDATER_ENDPOINT and
// TESSEL_UPDATER_PUBKEY), plain HTTP allowed, no extra headers.
UpdaterSettings build_settings();

// Empty when `name: value` is a header field that cannot split or smuggle a
// request; the reason otherwise.
std::string header_field_problem(std::string_view name, std::string_view value);

bool uses_https(std::string_view url);

}  // namespace tessel::updater
