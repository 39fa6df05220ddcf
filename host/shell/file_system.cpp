#include "host/shell/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel::shell {
namespace {

// Closes the descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now so that a late write error reported by close() is seen.
  bool close_checked() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// O_NONBLOCK keeps a FIFO planted under the file's name from blocking the
// open; callers then refuse anything but a regular file.
FileDescriptor open_file(const std::filesystem::path& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
  } while (fd < 0 && errno == EINTR);
  return FileDescriptor(fd);
}

bool is_regular_file(const FileDescriptor& file) {
  struct stat info {};
  return ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Makes a rename inside `folder` survive a power cut. Best effort: some
// file systems refuse fsync on directories, and the rename itself is done.
void sync_folder(const std::filesystem::path& folder) {
  const FileDescriptor dir = open_file(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace

std::optional<std::string> PosixFileSystem::read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  FileDescriptor file = open_file(path, O_RDONLY);
  if (!file.valid() || !is_regular_file(file)) return std::nullopt;

  // Read one byte past the cap to tell "exactly max_bytes" from "too long",
  // whatever the size stat() claims (the file may be growing).
  std::string content;
  char buffer[64 * 1024];
  while (content.size() <= max_bytes) {
    const std::size_t wanted = std::min(sizeof buffer, max_bytes + 1 - content.size());
    const ssize_t got = ::read(file.get(), buffer, wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return std::nullopt;
}

bool PosixFileSystem::write_file(const std::filesystem::path& path, std::string_view bytes) {
  FileDescriptor file = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file.valid() || !is_regular_file(file)) return false;
  if (!write_all(file.get(), bytes)) return false;
  if (::fsync(file.get()) != 0) return false;
  return file.close_checked();
}

bool PosixFileSystem::remove_file(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

bool PosixFileSystem::rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  sync_folder(to.parent_path());
  return true;
}

FileSystem& real_file_system() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace tessel::shell
