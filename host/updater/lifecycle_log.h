// The updater's persistent history: what it checked, downloaded, applied,
// confirmed and rolled back, and why a bundle was dropped at a start. Kept
// as one JSON file in the store (the newest kMaxLifecycleEntries entries), so
// that "why did my update disappear?" has an answer after a restart.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/updater/file_system.h"
#include "host/updater/update_error.h"

namespace tessel::updater {

inline constexpr std::size_t kMaxLifecycleEntries = 50;
inline constexpr const char* kLifecycleLogName = "lifecycle.json";

struct LifecycleEntry {
  std::string at;     // UTC, "2026-12-13T20:56:29.123Z"
  std::string event;  // a lifecycle event name, or "rollback-at-start" / "discard-at-start" / "fallback-at-start"
  std::optional<std::string> version;
  std::optional<uint64_t> sequence;
  std::optional<std::string> error;   // the failure's text
  std::optional<std::string> reason;  // why a start dropped a bundle
};

nlohmann::json to_json(const LifecycleEntry& entry);
// None for anything but an object with text `at` and `event`.
std::optional<LifecycleEntry> lifecycle_entry_from_json(const nlohmann::json& value);
std::string utc_timestamp(std::chrono::system_clock::time_point when);

class LifecycleLog {
 public:
  // Reads what an earlier run kept; a missing or damaged file starts empty.
  LifecycleLog(std::filesystem::path file, std::shared_ptr<FileSystem> fs);

  // Adds an entry and rewrites the file atomically. The entry is kept in
  // memory even when the write fails (the error says why).
  Result<void> append(LifecycleEntry entry);
  // Oldest first.
  std::vector<LifecycleEntry> entries() const;

 private:
  std::filesystem::path file_;
  std::shared_ptr<FileSystem> fs_;
  mutable std::mutex mutex_;
  std::deque<LifecycleEntry> entries_;
};

}  // namespace tessel::updater
