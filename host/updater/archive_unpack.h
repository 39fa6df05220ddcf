// Unpacks a gzip-compressed tar archive into a bundle folder. Only regular
// files and folders are written: a link or a special file could reach
// outside the folder, so any such entry fails the whole archive, as does a
// path that is absolute, steps up with "..", or would land outside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/updater/file_system.h"
#include "host/updater/update_error.h"

namespace tessel::updater {

struct UnpackLimits {
  uint64_t max_total_bytes = 0;  // sum of the files' sizes
  uint32_t max_entries = 0;
};

// The folder-relative path an entry unpacks to ("" for the folder itself;
// "." and empty components dropped), or "extraction failed: …".
Result<std::string> archive_entry_destination(std::string_view entry_path);

// Unpacks into `destination` (an existing, empty folder). The archive must
// hold "index.html" at its top level. The files are durable when it returns
// (one flush for the whole tree). Errors: "extraction failed: …", or
// "I/O error: …" when the disk fails.
Result<void> unpack_bundle_archive(std::string_view archive, FileSystem& fs, const std::filesystem::path& destination,
                                   const UnpackLimits& limits);

}  // namespace tessel::updater
