// Writes store states straight to disk, and reads them back, for the
// start-up and crash tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/updater/bundle_record.h"
#include "host/updater/bundle_store.h"
#include "host/updater/tests/test_support.h"

namespace tessel::updater::testing {

inline void put_bundle(const std::filesystem::path& root, const BundleRecord& record) {
  const auto folder = root / BundleStore::folder_name(record.sequence);
  write_text(folder / "record.json", record_to_json(record));
  write_text(folder / "files" / "index.html", "bundle " + std::to_string(record.sequence));
}

inline BundleRecord record(uint64_t sequence, bool confirmed, std::string min = "0.2.1",
                           std::optional<std::string> installed_by = "0.2.1", uint32_t starts = 0) {
  return {"0.3." + std::to_string(sequence), sequence, std::move(min), confirmed, starts, std::move(installed_by)};
}

inline void put_pointer(const std::filesystem::path& root, const std::string& text) {
  write_text(root / "active", text);
}

// "seq-…" folders present, sorted.
inline std::vector<std::string> bundle_folders(const std::filesystem::path& root) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(root)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("seq-")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::optional<std::string> pointer_text(const std::filesystem::path& root) {
  if (!std::filesystem::exists(root / "active")) return std::nullopt;
  return read_text(root / "active");
}

}  // namespace tessel::updater::testing
