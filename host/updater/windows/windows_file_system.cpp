// The updater's file-system seam on Win32. Paths go to the system as UTF-16
// in their extended form (\\?\C:\…), so neither a long store path nor a
// user name outside the ANSI code page can break them; links (reparse
// points) are never followed.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/updater/file_system.h"
#include "host/updater/windows/system_error_text.h"

namespace tessel::updater {
namespace {

namespace fs = std::filesystem;
using windows::system_error_text;
using windows::utf8_from_wide;

// Owns one Win32 handle and closes it on destruction. Both INVALID_HANDLE_VALUE and null count as
// empty, because Win32 functions differ in which one they return on failure.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Gives up ownership: the destructor then does nothing, and the caller must close the handle.
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

// The code is passed in rather than read here, because looking up the message makes system calls
// that can overwrite the thread's last error.
Error os_error(std::string_view what, const fs::path& path, DWORD code) {
  return Error::io(std::string(what) + " " + path_to_utf8(path) + ": " + system_error_text(code));
}

// Absolute paths in the extended form: past MAX_PATH, and taken literally
// (no trailing-dot or space trimming). Relative ones stay as they are.
std::wstring extended_path(const fs::path& path) {
  // The extended form switches off the system's own handling of "/", "." and "..", so the path is
  // normalised first. "C:/a/../b" becomes "\\?\C:\b", and "\\server\share\x" becomes
  // "\\?\UNC\server\share\x".
  std::wstring text = path.lexically_normal().make_preferred().wstring();
  if (text.starts_with(LR"(\\?\)")) return text;
  if (text.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + text.substr(2);
  if (text.size() >= 3 && text[1] == L':' && text[2] == L'\\') return LR"(\\?\)" + text;
  return text;
}

// Reports on a link itself, not on its target. On failure the reason is left in GetLastError,
// which remove_all reads.
DWORD attributes_of(const fs::path& path) { return GetFileAttributesW(extended_path(path).c_str()); }

bool missing_error(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Scanners and indexers open fresh files for a moment; a move or delete
// that meets one is retried briefly rather than failing the update.
template <typename Operation>
bool with_retries(Operation operation) {
  // The operation must report failure through GetLastError, and callers read the code from there
  // after a false. At most 21 attempts with 20 pauses of 25 ms are made, about half a second;
  // other error codes end the loop at once. "Directory not empty" is in the list because a deleted
  // file that another process still holds open can stay in its folder until that handle is closed.
  for (int attempt = 0;; ++attempt) {
    if (operation()) return true;
    const DWORD code = GetLastError();
    if (attempt >= 20 || (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION &&
                          code != ERROR_DIR_NOT_EMPTY && code != ERROR_LOCK_VIOLATION))
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    SetLastError(code);
  }
}

// Takes ownership of the handle. Destroying the object without close() still closes the handle,
// but skips the flush and reports no error.
class WindowsWritableFile final : public WritableFile {
 public:
  WindowsWritableFile(HANDLE handle, fs::path path, bool flush_on_close)
      : handle_(handle), path_(std::move(path)), flush_on_close_(flush_on_close) {}

  Result<void> append(std::string_view data) override {
    while (!data.empty()) {
      // WriteFile takes a 32-bit length, so long data goes out in pieces of at most 1 GiB. A call
      // may also write less than asked; the loop goes on from where it stopped.
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
      DWORD written = 0;
      // A write that succeeds with zero bytes counts as a failure, or the loop would never end.
      if (!WriteFile(handle_.get(), data.data(), chunk, &written, nullptr) || written == 0)
        return os_error("cannot write", path_, GetLastError());
      data.remove_prefix(written);
    }
    return success();
  }

  Result<void> close() override {
    // The local handle takes over, so a failed flush still closes the file on return. The normal
    // path releases it again to close it by hand, because a destructor could not report that
    // closing failed.
    Handle handle(handle_.release());
    if (flush_on_close_ && !FlushFileBuffers(handle.get())) return os_error("cannot flush", path_, GetLastError());
    if (!CloseHandle(handle.release())) return os_error("cannot close", path_, GetLastError());
    return success();
  }

 private:
  Handle handle_;
  fs::path path_;
  bool flush_on_close_;
};

// Holds no data of its own, so the one instance from real_file_system can be shared by all
// callers. Errors name the path and carry the system's text.
class WindowsFileSystem final : public FileSystem {
 public:
  EntryKind kind(const fs::path& path) override {
    const DWORD attributes = attributes_of(path);
    // Any failed lookup reads as missing, whatever its cause. Code that needs the cause, such as
    // remove_all, looks at the error code itself.
    if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::missing;
    // Tested before the folder bit, because a junction or folder link carries both; in the other
    // order, flush_folder would walk into its target.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::other;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
    return EntryKind::regular;
  }

  Result<std::string> read_file(const fs::path& path, uint64_t max_bytes) override {
    // FILE_SHARE_DELETE: a reader never blocks the store from moving or
    // removing the file.
    Handle file(CreateFileW(extended_path(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return os_error("cannot open", path, GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    // The checks use the open handle and not the path, so they describe the very file that is
    // read. The open call does not follow links, so a link shows up here as a reparse point and is
    // refused.
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      return Error::io("not a regular file: " + path_to_utf8(path));
    // The size comes in two 32-bit halves: high 1 and low 5 mean 4294967301 bytes. The limit is
    // tested before memory of that size is allocated.
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > max_bytes) return Error::io("file too large: " + path_to_utf8(path));
    std::string contents(static_cast<std::size_t>(size), '\0');
    std::size_t filled = 0;
    while (filled < contents.size()) {
      const auto wanted = static_cast<DWORD>(std::min<std::size_t>(contents.size() - filled, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(file.get(), contents.data() + filled, wanted, &got, nullptr))
        return os_error("cannot read", path, GetLastError());
      // The file may shrink while it is read, since writers are not locked out; the result is then
      // cut to what arrived. Bytes added after the size was taken are not read.
      if (got == 0) break;
      filled += got;
    }
    contents.resize(filled);
    return contents;
  }

  // The data is forced to disk when the file is closed, so a successful close() means that it was
  // flushed.
  Result<std::unique_ptr<WritableFile>> create_file(const fs::path& path) override { return open_new(path, true); }

  // Here close() does not force the data to disk. Callers that depend on it being there must run
  // flush_folder on the containing folder after closing the files.
  Result<std::unique_ptr<WritableFile>> create_file_deferred(const fs::path& path) override {
    return open_new(path, false);
  }

  // Windows has no flush of a whole file system for an ordinary user, so
  // each file under the folder is flushed in one pass at the end; NTFS
  // journals the folder entries themselves.
  Result<void> flush_folder(const fs::path& folder) override {
    // Works through the tree depth first and stops at the first failure, which can leave later
    // files unflushed.
    auto names = list_directory(folder);
    if (!names) return names.error();
    for (const std::string& name : names.value()) {
      const fs::path child = folder / path_from_utf8(name);
      switch (kind(child)) {
        case EntryKind::directory:
          if (auto flushed = flush_folder(child); !flushed) return flushed;
          break;
        case EntryKind::regular: {
          // Flushing needs a handle with write access, although nothing is written.
          Handle file(CreateFileW(extended_path(child).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
          if (!file.valid()) return os_error("cannot open", child, GetLastError());
          if (!FlushFileBuffers(file.get())) return os_error("cannot flush", child, GetLastError());
          break;
        }
        // Links are skipped, as is an entry that has vanished since the listing.
        default: break;
      }
    }
    return success();
  }

  Result<void> create_directories(const fs::path& path) override {
    const fs::path normal = path.lexically_normal();
    fs::path partial;
    // Builds the path from the root down, creating one level at a time; for "C:\a\b" that is
    // "C:\a" and then "C:\a\b". Levels that already exist are accepted, so repeating the call is
    // harmless.
    for (const fs::path& part : normal) {
      partial /= part;
      if (!partial.has_relative_path()) continue;  // "C:\" or "\\server\share\"
      if (CreateDirectoryW(extended_path(partial).c_str(), nullptr)) continue;
      const DWORD code = GetLastError();
      // These two codes do not settle the matter: the folder may exist already, even where
      // creating one is denied. What is really there decides below, and a missing folder is
      // reported with the original code.
      if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED)
        return os_error("cannot create folder", partial, code);
      // A drive root or a folder we may not create in but that exists.
      if (kind(partial) != EntryKind::directory) {
        if (kind(partial) == EntryKind::missing) return os_error("cannot create folder", partial, code);
        return Error::io("cannot create folder " + path_to_utf8(path) + ": " + path_to_utf8(partial) +
                         " is not a folder");
      }
    }
    // Also covers a path whose parts were all skipped above, such as a bare drive root that does
    // not exist.
    if (kind(path) != EntryKind::directory) return Error::io("not a folder: " + path_to_utf8(path));
    return success();
  }

  // MOVEFILE_REPLACE_EXISTING swaps a file in one step (the pointer's
  // replace); MOVEFILE_WRITE_THROUGH returns only once the move is on disk.
  Result<void> rename(const fs::path& from, const fs::path& to) override {
    const std::wstring source = extended_path(from);
    const std::wstring target = extended_path(to);
    // Copying is not among the flags, so both paths must be on the same volume. An existing folder
    // at the target is not replaced; the replace flag works for files.
    if (!with_retries([&] {
          return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
                 FALSE;
        }))
      return os_error("cannot move " + path_to_utf8(from) + " to", to, GetLastError());
    return success();
  }

  Result<void> remove_all(const fs::path& path) override {
    const DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = GetLastError();
      // Something already gone counts as removed, so an interrupted clean-up can be repeated.
      // Other lookup failures are reported, as the entry may still be there.
      if (missing_error(code)) return success();
      return os_error("cannot remove", path, code);
    }
    return remove_entry(path, attributes);
  }

  Result<std::vector<std::string>> list_directory(const fs::path& path) override {
    // The wildcard is added before the path is extended, so it goes through the same
    // normalisation. The names returned are bare, and callers join them to the folder again.
    const std::wstring pattern = extended_path(path / "*");
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return os_error("cannot list", path, GetLastError());
    std::vector<std::string> names;
    do {
      const std::wstring_view name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(utf8_from_wide(name));
    } while (FindNextFileW(search, &found));
    // Read before FindClose, which can overwrite it. The loop ends both at the end of the listing
    // and on an error, and this code alone tells them apart; without the test a partial list would
    // pass as complete.
    const DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES) return os_error("cannot list", path, code);
    return names;
  }

 private:
  // A link is removed itself, never what it points at.
  Result<void> remove_entry(const fs::path& path, DWORD attributes) {
    const std::wstring target = extended_path(path);
    // A folder has to be empty before it can be removed, so its children go first. A folder link
    // skips this step and is removed below by RemoveDirectoryW, which leaves the target's contents
    // alone.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      auto names = list_directory(path);
      if (!names) return names.error();
      for (const std::string& name : names.value()) {
        const fs::path child = path / path_from_utf8(name);
        const DWORD child_attributes = attributes_of(child);
        // The child vanished or could not be looked up. If it is in fact still there, removing the
        // parent fails as not empty and reports that.
        if (child_attributes == INVALID_FILE_ATTRIBUTES) continue;
        if (auto removed = remove_entry(child, child_attributes); !removed) return removed;
      }
    }
    // Windows refuses to delete a read-only file, and retrying would not help, so the attribute is
    // cleared first.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool removed = with_retries(
        [&] { return (folder ? RemoveDirectoryW(target.c_str()) : DeleteFileW(target.c_str())) != FALSE; });
    // If something else removed the entry in the meantime, the goal is reached and this is a
    // success.
    if (!removed && !missing_error(GetLastError())) return os_error("cannot remove", path, GetLastError());
    return success();
  }

  Result<std::unique_ptr<WritableFile>> open_new(const fs::path& path, bool flush_on_close) {
    // An existing regular file is emptied and written anew.
    if (kind(path) == EntryKind::other) return Error::io("refusing to write through a link: " + path_to_utf8(path));
    Handle file(CreateFileW(extended_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return os_error("cannot create", path, GetLastError());
    // Ownership of the handle moves from the local guard to the returned object.
    return std::unique_ptr<WritableFile>(std::make_unique<WindowsWritableFile>(file.release(), path, flush_on_close));
  }
};

}  // namespace

std::shared_ptr<FileSystem> real_file_system() {
  // Created on first use; the language makes this initialisation run once even when several
  // threads arrive together.
  static const std::shared_ptr<FileSystem> instance = std::make_shared<WindowsFileSystem>();
  return instance;
}

}  // namespace tessel::updater
