// A new, empty folder under the system's temporary folder, for tests that
// need the real disk; empty path when none could be made.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace tessel {

inline std::filesystem::path make_temp_folder(const std::string& prefix) {
  std::random_device entropy;
  std::error_code error;
  const auto base = std::filesystem::temp_directory_path(error);
  if (error) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto folder = base / (prefix + "-" + std::to_string(entropy()));
    // create_directory reports false for a folder that already existed.
    if (std::filesystem::create_directory(folder, error) && !error) return folder;
  }
  return {};
}

}  // namespace tessel
