// The updater's one seam to the disk. The store, the unpacker and the file
// server reach files only through it, so tests can stop the world at any
// operation (a crash) and check what the next start makes of the store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/updater/update_error.h"

namespace tessel::updater {

enum class EntryKind { missing, regular, directory, other };

class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual Result<void> append(std::string_view data) = 0;
  // Makes the contents durable (for a deferred file: leaves that to
  // flush_folder), then closes. A file not closed may hold any prefix of what
  // was appended.
  virtual Result<void> close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Never follows a symbolic link: a link is `other`.
  virtual EntryKind kind(const std::filesystem::path& path) = 0;
  // The whole file; fails when it is larger than `max_bytes` or is a link.
  virtual Result<std::string> read_file(const std::filesystem::path& path, uint64_t max_bytes) = 0;
  // Creates or truncates; refuses to write through a link.
  virtual Result<std::unique_ptr<WritableFile>> create_file(const std::filesystem::path& path) = 0;
  // The same, but close() leaves durability to a later flush_folder of a
  // folder holding the file: many files then cost one flush, not one each.
  virtual Result<std::unique_ptr<WritableFile>> create_file_deferred(const std::filesystem::path& path) = 0;
  // Makes every file closed under `folder`, and the folder entries, durable.
  virtual Result<void> flush_folder(const std::filesystem::path& folder) = 0;
  virtual Result<void> create_directories(const std::filesystem::path& path) = 0;
  // Atomic; replaces a file at `to`. Durable once it returns.
  virtual Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // A missing path is not an error.
  virtual Result<void> remove_all(const std::filesystem::path& path) = 0;
  // Names of the entries, in no particular order.
  virtual Result<std::vector<std::string>> list_directory(const std::filesystem::path& path) = 0;
};

std::shared_ptr<FileSystem> real_file_system();

// Names in the updater (archive entries, requested files, store entries) are
// UTF-8 text; a path made from plain `char` text is read in the system's
// narrow encoding, which on Windows is not UTF-8. These convert explicitly.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// Creates `path` with `data`, durably.
Result<void> write_whole_file(FileSystem& fs, const std::filesystem::path& path, std::string_view data);

// Writes `path` + ".tmp" and moves it over `path`: readers see the old or the
// new contents, never a mix.
Result<void> replace_file_atomically(FileSystem& fs, const std::filesystem::path& path, std::string_view data);

}  // namespace tessel::updater
