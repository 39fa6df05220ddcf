/*
 * Carries out the updater's disk operations with POSIX calls and std::filesystem, and turns their
 * error codes into I/O errors. Durability has two parts: file contents are flushed when a file
 * closes or by one later flush of the whole file system, and changed names by flushing the parent
 * folder after a rename or removal. The one shared instance holds no state of its own; an open
 * file's state lives in the object returned for it.
 */
#include "host/updater/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tessel::updater {
namespace {

namespace fs = std::filesystem;

// Takes the error number as an argument, because a caller that cleans up first has to save errno
// before it can change.
Error errno_error(std::string_view what, const fs::path& path, int error) {
  return Error::io(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

Error ec_error(std::string_view what, const fs::path& path, const std::error_code& ec) {
  return Error::io(std::string(what) + " " + path.string() + ": " + ec.message());
}

// A rename or a new directory entry survives a power cut only once the
// directory holding it is flushed.
void sync_directory(const fs::path& directory) {
  // The parent path of a bare file name is empty and stands for the current directory.
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Owns the descriptor until close() takes it over. A file dropped without close() is closed by the
// destructor, but not flushed.
class PosixWritableFile final : public WritableFile {
 public:
  PosixWritableFile(int fd, fs::path path, bool sync_on_close)
      : fd_(fd), path_(std::move(path)), sync_on_close_(sync_on_close) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Result<void> append(std::string_view data) override {
    while (!data.empty()) {
      // A write may take fewer bytes than offered: if 4 of 10 are written, the loop goes on with
      // the remaining 6. An interruption by a signal is simply retried.
      const ssize_t written = ::write(fd_, data.data(), data.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno_error("cannot write", path_, errno);
      }
      data.remove_prefix(static_cast<std::size_t>(written));
    }
    return success();
  }

  Result<void> close() override {
    const int fd = fd_;
    // Given up before anything can fail, so the destructor cannot close the same number again; by
    // then it might belong to a file opened by another thread.
    fd_ = -1;
    if (sync_on_close_ && ::fsync(fd) != 0) {
      // Saved first, because the close that follows may overwrite errno.
      const int error = errno;
      ::close(fd);
      return errno_error("cannot flush", path_, error);
    }
    if (::close(fd) != 0) return errno_error("cannot close", path_, errno);
    return success();
  }

 private:
  int fd_;
  fs::path path_;
  bool sync_on_close_;
};

class PosixFileSystem final : public FileSystem {
 public:
  EntryKind kind(const fs::path& path) override {
    std::error_code ec;
    // Looks at the entry itself, not at what a link points to. A path that cannot be examined
    // counts as missing as well.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) return EntryKind::missing;
    if (status.type() == fs::file_type::regular) return EntryKind::regular;
    if (status.type() == fs::file_type::directory) return EntryKind::directory;
    return EntryKind::other;
  }

  Result<std::string> read_file(const fs::path& path, uint64_t max_bytes) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno_error("cannot open", path, errno);
    struct stat info {};
    // Type and size are taken from the open descriptor, so they describe the very file that is
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return Error::io("not a regular file: " + path.string());
    }
    // A file of exactly `max_bytes` still passes.
    if (static_cast<uint64_t>(info.st_size) > max_bytes) {
      ::close(fd);
      return Error::io("file too large: " + path.string());
    }
    std::string contents;
    contents.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (filled < contents.size()) {
      const ssize_t got = ::read(fd, contents.data() + filled, contents.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // If the file got shorter after its size was taken, this cuts off the zero bytes that the
    // first resize left at the end.
    contents.resize(filled);
    return contents;
  }

  Result<std::unique_ptr<WritableFile>> create_file(const fs::path& path) override { return open_new(path, true); }

  Result<std::unique_ptr<WritableFile>> create_file_deferred(const fs::path& path) override {
    return open_new(path, false);
  }

  // One syncfs for the file system holding `folder`: a bundle of hundreds of
  // files is flushed in one go instead of one journal commit per file.
  Result<void> flush_folder(const fs::path& folder) override {
    // The descriptor only tells syncfs which file system is meant; everything waiting to be
    // written there is flushed, not just this folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno_error("cannot open", folder, errno);
    if (::syncfs(fd) != 0) {
      const int error = errno;
      ::close(fd);
      return errno_error("cannot flush", folder, error);
    }
    ::close(fd);
    return success();
  }

  Result<void> create_directories(const fs::path& path) override {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return ec_error("cannot create folder", path, ec);
    // A link to an existing folder raises no error above. kind() sees the link itself, so it is
    // refused here.
    if (kind(path) != EntryKind::directory) return Error::io("not a folder: " + path.string());
    return success();
  }

  Result<void> rename(const fs::path& from, const fs::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno_error("cannot move " + from.string() + " to", to, errno);
    // The folder with the new name is flushed before the one that lost the old name. A rename
    // within one folder needs a single flush.
    sync_directory(to.parent_path());
    if (from.parent_path() != to.parent_path()) sync_directory(from.parent_path());
    return success();
  }

  Result<void> remove_all(const fs::path& path) override {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return ec_error("cannot remove", path, ec);
    sync_directory(path.parent_path());
    return success();
  }

  Result<std::vector<std::string>> list_directory(const fs::path& path) override {
    std::error_code ec;
    std::vector<std::string> names;
    // Opening and advancing both report through `ec`, so it is tested before each entry is used.
    // An error halfway discards the names collected so far.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      names.push_back(it->path().filename().string());
    }
    if (ec) return ec_error("cannot list", path, ec);
    return names;
  }

 private:
  static Result<std::unique_ptr<WritableFile>> open_new(const fs::path& path, bool sync_on_close) {
    // An existing file is emptied, while a link as the last path component makes the open fail.
    // The process's umask may narrow the 0644 permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno_error("cannot create", path, errno);
    return std::unique_ptr<WritableFile>(std::make_unique<PosixWritableFile>(fd, path, sync_on_close));
  }
};

}  // namespace

std::shared_ptr<FileSystem> real_file_system() {
  static const std::shared_ptr<FileSystem> instance = std::make_shared<PosixFileSystem>();
  return instance;
}

}  // namespace tessel::updater
