/*
 * Keeps a minisign key pair on disk: loads the secret key file or creates it, then brings the
 * public key file in line with it. New content goes to a temporary file in the same folder, is
 * flushed, and only then gets its final name, so a reader doesn't meet a half-written key. The
 * secret is published with link(), which lets the first of several processes win, and the public
 * key with rename(), which replaces a stale file. Text buffers holding the secret are wiped after
 * use.
 */
#include "backend/ota/signing_key_files.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "backend/util/log.h"

namespace tessel::backend {

namespace fs = std::filesystem;

namespace {

// Bounds the reads of both the secret and the public key file.
constexpr std::size_t kMaxKeyFileBytes = 4096;

// Reads errno, so it must be called before another system call can change it.
std::runtime_error system_failure(const std::string& what, const fs::path& file) {
  return std::runtime_error(what + " " + file.string() + ": " + std::strerror(errno));
}

// Owns one descriptor and closes it on scope exit; a negative value means there is nothing to
// close. Copying is disabled because two owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor to the caller and leaves -1 behind, so the destructor won't close it
  // again.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// write() may take only part of the text, so the loop continues from what was accepted, and
// retries when a signal interrupts it.
void write_all(int fd, const std::string& text, const fs::path& file) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw system_failure("cannot write", file);
    written += static_cast<std::size_t>(n);
  }
}

// Writes `text` to a new file beside `target` with `mode`, flushed to disk.
fs::path write_temporary(const fs::path& target, const std::string& text, mode_t mode) {
  // Being in the target's folder keeps both names on one file system, which link() and rename()
  // need. mkstemp replaces the X's in place, so `pattern` then holds the real name.
  std::string pattern = target.string() + ".tmp-XXXXXX";
  FileDescriptor fd(::mkstemp(pattern.data()));  // created 0600
  if (fd.get() < 0) throw system_failure("cannot create a file beside", target);
  try {
    // fchmod sets the exact mode regardless of the process's umask.
    if (::fchmod(fd.get(), mode) != 0) throw system_failure("cannot set the mode of", pattern);
    write_all(fd.get(), text, pattern);
    // The data must reach the disk before the caller gives the file its final name; otherwise a
    // crash could leave that name on an empty or partial file.
    if (::fsync(fd.get()) != 0) throw system_failure("cannot flush", pattern);
    // Closed by hand because close() can report a late write error, which the destructor would
    // ignore.
    if (::close(fd.release()) != 0) throw system_failure("cannot close", pattern);
  } catch (...) {
    ::unlink(pattern.c_str());
    throw;
  }
  return pattern;
}

std::string read_secret_key_file(const fs::path& file) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw system_failure("cannot open the signing key", file);
  struct stat info {};
  // The checks look at the open descriptor, not the path, so they apply to the very file that is
  // read below even if the name is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) throw system_failure("cannot inspect the signing key", file);
  if (!S_ISREG(info.st_mode)) throw std::runtime_error("the signing key " + file.string() + " is not a file");
  // 077 covers all group and other permission bits: 0600 and 0400 pass, while 0640 leaves 040 and
  // is refused.
  if ((info.st_mode & 077) != 0) {
    throw std::runtime_error("the signing key " + file.string() +
                             " may be read by other users; restrict it with chmod 600");
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxKeyFileBytes) {
    throw std::runtime_error("the signing key " + file.string() + " is too large to be a key");
  }
  std::string text(kMaxKeyFileBytes, '\0');
  std::size_t length = 0;
  // Reads until end of file or a full buffer, since one read() may return less than the whole
  // file.
  while (length < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + length, text.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw system_failure("cannot read the signing key", file);
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  text.resize(length);
  return text;
}

// Wipes the file's text whether parsing succeeds or throws, and puts the file name in front of the
// parser's message.
MinisignKeyPair read_signing_key(const fs::path& file) {
  std::string text = read_secret_key_file(file);
  try {
    MinisignKeyPair keys = parse_minisign_secret_key_file(text);
    sodium_memzero(text.data(), text.size());
    return keys;
  } catch (const std::exception& error) {
    sodium_memzero(text.data(), text.size());
    throw std::runtime_error(file.string() + ": " + error.what());
  }
}

// Creates the key file unless another process got there first; either way
// the key in the file is the one returned.
MinisignKeyPair create_signing_key(const fs::path& file) {
  const MinisignKeyPair keys = generate_minisign_key_pair();
  std::string text = minisign_secret_key_file(keys);
  const fs::path temporary = write_temporary(file, text, 0600);
  sodium_memzero(text.data(), text.size());
  // link() never replaces an existing file, unlike rename().
  const int linked = ::link(temporary.c_str(), file.c_str());
  // Saved at once because the unlink() below may overwrite errno; it is put back before
  // system_failure reads it.
  const int link_error = errno;
  ::unlink(temporary.c_str());
  if (linked != 0 && link_error != EEXIST) {
    errno = link_error;
    throw system_failure("cannot create the signing key", file);
  }
  if (linked == 0) {
    log_line("[ota]", "created a signing key in " + file.string());
    return keys;
  }
  // Another process linked its key first. The pair generated here is dropped and the winner's is
  // loaded, so both processes sign with the same key.
  return read_signing_key(file);
}

std::string read_small_text(const fs::path& file) {
  std::error_code error;
  // On failure file_size returns the largest possible value, so that case also ends here with
  // empty text.
  if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > kMaxKeyFileBytes) return {};
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return {};
  std::string text(kMaxKeyFileBytes, '\0');
  const ssize_t n = ::read(fd.get(), text.data(), text.size());
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

void write_public_key_file(const fs::path& file, const MinisignKeyPair& keys) {
  const std::string text = minisign_public_key_file(keys);
  // A missing, oversized or unreadable file reads as empty text, which differs from the expected
  // content and leads to a rewrite. An up-to-date file is left untouched.
  if (read_small_text(file) == text) return;
  const fs::path temporary = write_temporary(file, text, 0644);
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw system_failure("cannot write the public key", file);
  }
}

}  // namespace

MinisignKeyPair load_or_create_signing_key(const OtaPaths& paths) {
  std::error_code error;
  fs::create_directories(paths.folder(), error);
  if (error) throw std::runtime_error("cannot create " + paths.folder().string() + ": " + error.message());

  const fs::path secret = paths.secret_key();
  // symlink_status doesn't follow links, so a dangling link counts as existing; opening it then
  // fails with an error and no new key is created.
  const bool exists = fs::exists(fs::symlink_status(secret, error));
  MinisignKeyPair keys = exists ? read_signing_key(secret) : create_signing_key(secret);
  write_public_key_file(paths.public_key(), keys);
  return keys;
}

}  // namespace tessel::backend
