/*
 * Turns a checked request into an archive, a signature file and a release row, in that order. A
 * lock file in the data folder is held from the choice of the sequence to the end, because the
 * sequence names both files and identifies the row. The row is added last, so a recorded release
 * already has its files in place. Until the cleanup object is told to keep them, leaving the
 * function early removes the archive and the signature.
 */
#include "backend/ota/bundle_publisher.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "backend/ota/build_id.h"
#include "backend/ota/bundle_archive.h"
#include "backend/ota/git_revision.h"
#include "backend/ota/minisign_signer.h"
#include "backend/ota/signing_key_files.h"
#include "shared/semver/semantic_version.h"

namespace tessel::backend {

namespace fs = std::filesystem;

namespace {

bool is_utf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();  // the strict handler throws on invalid UTF-8
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

// The text goes to a neighbouring file first and is renamed when complete, so a reader of `file`
// never sees half of it.
void write_text_file(const fs::path& file, const std::string& text) {
  const fs::path partial = file.string() + ".partial";
  {
    std::ofstream output(partial, std::ios::binary | std::ios::trunc);
    output << text;
    output.flush();
    if (!output) throw std::runtime_error("cannot write " + partial.string());
  }
  fs::rename(partial, file);
}

// Publishes into one data folder run one at a time: each picks the next
// sequence and writes the files named after it.
class PublishLock {
 public:
  // O_CLOEXEC matters because git is started while the lock is held: a child that inherited the
  // descriptor would share the lock and could keep it after this process closes its own.
  explicit PublishLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + file.string());
    // Waits for as long as another publish holds the lock; a signal that interrupts the wait only
    // starts it again.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        throw std::runtime_error("cannot lock " + file.string());
      }
    }
  }
  // Closing the descriptor releases the lock. The file itself stays for the next publish.
  ~PublishLock() { ::close(fd_); }
  PublishLock(const PublishLock&) = delete;
  PublishLock& operator=(const PublishLock&) = delete;

 private:
  int fd_;
};

// Removes the files of a publish that did not finish.
class PublishCleanup {
 public:
  explicit PublishCleanup(std::vector<fs::path> files) : files_(std::move(files)) {}
  ~PublishCleanup() {
    if (done_) return;
    std::error_code ignored;
    // Files that were never created are no error here, and a destructor must not throw.
    for (const fs::path& file : files_) fs::remove(file, ignored);
  }
  PublishCleanup(const PublishCleanup&) = delete;
  PublishCleanup& operator=(const PublishCleanup&) = delete;
  void keep() { done_ = true; }

 private:
  std::vector<fs::path> files_;
  bool done_ = false;
};

}  // namespace

std::optional<std::string> publish_request_problem(const PublishRequest& request) {
  if (!parse_semantic_version(request.version)) {
    return "the version '" + request.version + "' is not a semantic version such as 0.2.1";
  }
  if (!parse_semantic_version(request.min_binary_version)) {
    return "the minimum host version '" + request.min_binary_version + "' is not a semantic version such as 0.2.1";
  }
  if (!is_channel_name(request.channel)) {
    return "the channel '" + request.channel + "' must be 1 to 32 letters, digits, '.', '_' or '-'";
  }
  if (request.notes && request.notes->size() > kMaxNotesBytes) {
    return "the notes are longer than " + std::to_string(kMaxNotesBytes) + " bytes";
  }
  // The notes later go into the JSON manifest, where invalid UTF-8 would make the serialiser
  // throw.
  if (request.notes && !is_utf8(*request.notes)) return "the notes are not UTF-8 text";
  if (request.build_id && !is_build_id(*request.build_id)) {
    return "the build id '" + *request.build_id + "' must be 14 digits (YYYYMMDDHHmmss)";
  }
  return std::nullopt;
}

PublishedBundle publish_bundle(Database& db, const OtaPaths& paths, const Clock& clock, const PublishRequest& request) {
  if (const auto problem = publish_request_problem(request)) throw std::runtime_error(*problem);
  std::error_code error;
  if (!fs::is_regular_file(request.folder / "index.html", error)) {
    throw std::runtime_error("the folder " + request.folder.string() + " has no index.html (build the UI first)");
  }
  const MinisignKeyPair keys = load_or_create_signing_key(paths);
  const PublishLock lock(paths.folder() / "publish.lock");
  ReleaseStore releases(db);

  const std::int64_t now_ms = to_unix_ms(clock.now());
  // A clock at or before 1970 gives 1, so the cast never sees a negative number and the sequence
  // is never 0.
  std::uint64_t sequence = static_cast<std::uint64_t>(std::max<std::int64_t>(now_ms, 1));
  // Keeps sequences rising when the clock stands still or goes back: with 1700000000005 stored and
  // the clock at 1700000000000, the next one is 1700000000006.
  if (const auto latest = releases.latest_sequence(); latest && *latest >= sequence) sequence = *latest + 1;

  PublishedBundle published;
  published.archive = paths.archive(sequence);
  published.signature_file = paths.signature(sequence);
  published.public_key = minisign_public_key_base64(keys);
  const fs::path partial_archive = published.archive.string() + ".partial";
  // Set up before the first file is written. It is destroyed before the lock, so leftovers are
  // removed while other publishes still wait.
  PublishCleanup cleanup({partial_archive, published.archive, published.signature_file});

  fs::create_directories(paths.bundles());
  const PackedBundle packed = pack_bundle_folder(request.folder, partial_archive, now_ms / 1000, kMaxBundleBytes);
  // The final name appears only once the archive is complete and within the size limit.
  fs::rename(partial_archive, published.archive);

  Release& release = published.release;
  release.sequence = sequence;
  release.version = request.version;
  release.min_binary_version = request.min_binary_version;
  release.channel = request.channel;
  release.notes = request.notes;
  release.mandatory = request.mandatory;
  // Derived from the sequence, not from the clock, so the two agree even when the sequence was
  // moved past the clock's time.
  release.build_id = request.build_id.value_or(format_build_id(static_cast<std::int64_t>(sequence)));
  release.commit = git_head_commit(request.folder);
  release.bundle_size = packed.archive_bytes;
  release.published_at_ms = now_ms;
  // The signature covers the BLAKE2b-512 hash of the finished archive, so the archive must not
  // change after this. The trusted comment ties in the publish time and the archive's name.
  release.signature =
      minisign_signature_file(keys, blake2b_512_of_file(published.archive),
                              minisign_trusted_comment(now_ms / 1000, OtaPaths::archive_name(sequence)));
  write_text_file(published.signature_file, release.signature);

  try {
    releases.add(release);
  } catch (const SqliteError& error) {
    if (error.is_constraint()) {
      throw std::runtime_error("another publish took sequence " + std::to_string(sequence) + "; publish again");
    }
    throw;
  }
  // Reached only with the row stored; from here on the files belong to the release.
  cleanup.keep();
  return published;
}

}  // namespace tessel::backend
