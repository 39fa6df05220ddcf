// The parts of the file-system seam that every system shares.
#include "host/updater/file_system.h"

namespace tessel::updater {

namespace fs = std::filesystem;

// The result of close() is passed on because a flush error shows up only there. If append fails,
// the file is dropped unclosed and whatever was written stays at `path` for the caller to deal
// with.
Result<void> write_whole_file(FileSystem& fs, const fs::path& path, std::string_view data) {
  auto file = fs.create_file(path);
  if (!file) return file.error();
  if (auto appended = file.value()->append(data); !appended) return appended;
  return file.value()->close();
}

Result<void> replace_file_atomically(FileSystem& fs, const fs::path& path, std::string_view data) {
  fs::path temporary = path;
  // The temporary file sits next to its target, which keeps the rename inside one folder.
  temporary += ".tmp";
  if (auto written = write_whole_file(fs, temporary, data); !written) {
    (void)fs.remove_all(temporary);
    return written;
  }
  return fs.rename(temporary, path);
}

std::filesystem::path path_from_utf8(std::string_view text) {
  // Text of type char8_t is read as UTF-8 on every system. The size is passed along because the
  // view need not end in a null character.
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace tessel::updater
