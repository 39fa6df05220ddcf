// The few file operations the settings writer needs, behind an interface so
// tests can make any step fail and inspect what stayed on "disk".
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::shell {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The whole content of a regular file; nullopt when it is missing,
  // unreadable, not a regular file, or longer than `max_bytes`.
  virtual std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) = 0;

  // Creates or truncates `path` and writes `bytes`; true only once the bytes
  // are on stable storage.
  virtual bool write_file(const std::filesystem::path& path, std::string_view bytes) = 0;

  // True when `path` existed and was removed.
  virtual bool remove_file(const std::filesystem::path& path) = 0;

  // Moves `from` to `to`, replacing `to` in one step: a reader sees either
  // the old or the new file, and a failure leaves `to` as it was.
  virtual bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

// The disk, through POSIX calls. Never throws.
class PosixFileSystem final : public FileSystem {
 public:
  std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) override;
  bool write_file(const std::filesystem::path& path, std::string_view bytes) override;
  bool remove_file(const std::filesystem::path& path) override;
  bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) override;
};

// The disk, through Win32 calls (the Windows build has this one instead of
// PosixFileSystem). Never throws.
class WindowsFileSystem final : public FileSystem {
 public:
  std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) override;
  bool write_file(const std::filesystem::path& path, std::string_view bytes) override;
  bool remove_file(const std::filesystem::path& path) override;
  bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) override;
};

// One process-wide instance of the build's file system above.
FileSystem& real_file_system();

}  // namespace tessel::shell
