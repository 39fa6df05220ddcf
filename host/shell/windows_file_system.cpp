/*
 * Implements file access on Win32 calls, reporting failure through an empty optional or false.
 * Reads and writes open the path, check through the open handle that it is a disk file, then loop
 * until all bytes are moved. The handle wrapper closes on each early return.
 */
#include <windows.h>

#include <algorithm>

#include "host/shell/file_system.h"

namespace tessel::shell {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so both are tested.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  bool close_checked() {
    const HANDLE handle = handle_;
    // Cleared before closing, so the destructor does not close the same handle again.
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != FALSE;
  }

 private:
  HANDLE handle_;
};

// A disk file, not a directory, device or pipe planted under the name.
bool is_regular_file(const Handle& file) {
  // Asking the open handle rather than the path means the answer is about the very object that is
  // read or written.
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(file.get()) == FILE_TYPE_DISK && GetFileInformationByHandle(file.get(), &info) &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::optional<std::string> WindowsFileSystem::read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid() || !is_regular_file(file)) return std::nullopt;
  // One byte past the cap tells "exactly max_bytes" from "too long".
  std::string content;
  char buffer[64 * 1024];
  while (content.size() <= max_bytes) {
    // With a cap of 100 the first request is for 101 bytes. A file of 100 leaves room for one
    // more, reads 0 and is returned; one of 101 ends the loop and is refused.
    const auto wanted = static_cast<DWORD>(std::min(sizeof buffer, max_bytes + 1 - content.size()));
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, wanted, &got, nullptr)) return std::nullopt;
    if (got == 0) return content;
    content.append(buffer, got);
  }
  return std::nullopt;
}

bool WindowsFileSystem::write_file(const std::filesystem::path& path, std::string_view bytes) {
  // CREATE_ALWAYS empties an existing file at once, so a later failure leaves it empty or partly
  // written.
  Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
  if (!file.valid() || !is_regular_file(file)) return false;
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit length, so larger data goes out in pieces of at most 1 GiB.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  // Success is reported only after the data is flushed and the close has worked.
  if (!FlushFileBuffers(file.get())) return false;
  return file.close_checked();
}

bool WindowsFileSystem::remove_file(const std::filesystem::path& path) { return DeleteFileW(path.c_str()) != FALSE; }

bool WindowsFileSystem::rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Replaces an existing target, and write-through delays the return until the move has reached
  // the disk.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

FileSystem& real_file_system() {
  static WindowsFileSystem instance;
  return instance;
}

}  // namespace tessel::shell
