// Packs a UI bundle folder into the gzip-compressed tar archive the updater
// unpacks: regular files and folders only, relative paths in byte order,
// fixed owner, modes and times, so the same folder packs the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace tessel::backend {

struct PackedBundle {
  std::uint64_t archive_bytes = 0;
  std::size_t file_count = 0;
};

// Writes the archive to `archive` (replacing it). Throws std::runtime_error
// for a symbolic link or special file in the folder, a folder without files,
// an unreadable or changing file, or an archive above `max_archive_bytes`;
// no archive is left behind then.
PackedBundle pack_bundle_folder(const std::filesystem::path& folder, const std::filesystem::path& archive,
                                std::int64_t entry_time, std::uint64_t max_archive_bytes);

}  // namespace tessel::backend
