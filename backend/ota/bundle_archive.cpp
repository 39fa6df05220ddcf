/*
 * Packs a folder in two passes. The first walks the tree, refuses whatever is neither a plain file
 * nor a folder, and yields a sorted list with sizes; the second writes that list through
 * libarchive as a gzip tar. The sizes from the first pass are binding in the second, so a file
 * that shrinks or grows in between ends the packing with an exception. A failure while writing, or
 * an archive that is too large, removes the target.
 */
#include "backend/ota/bundle_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessel::backend {

namespace fs = std::filesystem;

namespace {

struct BundleEntry {
  std::string relative;  // generic form, e.g. "assets/app.js"
  bool is_folder = false;
  std::uint64_t size = 0;
};

// Folders are listed as entries of their own, so empty ones are kept, but a tree of folders alone
// is refused.
std::vector<BundleEntry> list_bundle_entries(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) throw std::runtime_error(folder.string() + " is not a folder");
  std::vector<BundleEntry> entries;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
  if (error) throw std::runtime_error("cannot list " + folder.string() + ": " + error.message());
  // A failed increment also ends the loop, with `error` still set; the check after the loop then
  // throws instead of returning a short list.
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) break;
    const fs::path& path = walk->path();
    const std::string relative = path.lexically_relative(folder).generic_string();
    // Looks at the link itself; a status call that follows links would report the link's target
    // and the symbolic link test would never match.
    const fs::file_status status = walk->symlink_status(error);
    if (error) break;
    if (fs::is_symlink(status)) throw std::runtime_error("symbolic link in the bundle folder: " + relative);
    if (fs::is_directory(status)) {
      entries.push_back({relative, true, 0});
    } else if (fs::is_regular_file(status)) {
      entries.push_back({relative, false, walk->file_size(error)});
      if (error) break;
    } else {
      throw std::runtime_error("special file in the bundle folder: " + relative);
    }
  }
  if (error) throw std::runtime_error("cannot list " + folder.string() + ": " + error.message());
  // A parent sorts before its contents because its name is a prefix of theirs: "assets" comes
  // before "assets/app.js".
  std::sort(entries.begin(), entries.end(),
            [](const BundleEntry& a, const BundleEntry& b) { return a.relative < b.relative; });
  if (std::none_of(entries.begin(), entries.end(), [](const BundleEntry& entry) { return !entry.is_folder; })) {
    throw std::runtime_error("the bundle folder " + folder.string() + " holds no files");
  }
  return entries;
}

// Entry names go into the archive as UTF-8, but libarchive also needs them in
// the process's character set for the plain tar header, and with the C
// locale's ASCII it cannot convert a non-ASCII name (libarchive 3.6 crashes
// on it). This thread therefore packs under a UTF-8 character set.
class Utf8CharacterSet {
 public:
  Utf8CharacterSet() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (!utf8_) throw std::runtime_error("cannot pack the bundle: this system has no C.UTF-8 locale");
    // uselocale changes the calling thread only and returns the locale to put back later.
    previous_ = uselocale(utf8_);
  }
  ~Utf8CharacterSet() {
    // The old locale must be back in use before this one is freed, since a locale in use may not
    // be freed.
    uselocale(previous_);
    freelocale(utf8_);
  }
  Utf8CharacterSet(const Utf8CharacterSet&) = delete;
  Utf8CharacterSet& operator=(const Utf8CharacterSet&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = static_cast<locale_t>(0);
};

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_write_free)>;
using EntryPtr = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

// The reason is read from the writer while it still exists; unwinding frees the writer afterwards.
[[noreturn]] void fail(archive* writer, const std::string& what) {
  const char* reason = archive_error_string(writer);
  throw std::runtime_error(what + (reason ? std::string(": ") + reason : std::string()));
}

// The header states the size before the data, so exactly `entry.size` bytes have to follow it.
// Owner, mode and time are set here to fixed values and not taken from the disk.
void write_entry(archive* writer, const fs::path& folder, const BundleEntry& entry, std::int64_t entry_time) {
  EntryPtr header(archive_entry_new(), &archive_entry_free);
  archive_entry_set_pathname_utf8(header.get(), entry.relative.c_str());
  archive_entry_set_filetype(header.get(), entry.is_folder ? AE_IFDIR : AE_IFREG);
  archive_entry_set_perm(header.get(), entry.is_folder ? 0755 : 0644);
  archive_entry_set_size(header.get(), static_cast<la_int64_t>(entry.size));
  archive_entry_set_mtime(header.get(), entry_time, 0);
  archive_entry_set_uid(header.get(), 0);
  archive_entry_set_gid(header.get(), 0);
  if (archive_write_header(writer, header.get()) != ARCHIVE_OK) fail(writer, "cannot add " + entry.relative);
  if (entry.is_folder) return;

  std::ifstream input(folder / entry.relative, std::ios::binary);
  if (!input) throw std::runtime_error("cannot read " + entry.relative);
  std::vector<char> chunk(64 * 1024);
  std::uint64_t copied = 0;
  while (copied < entry.size) {
    // The last piece is cut to what is left: 150,000 bytes go in as 65,536, 65,536 and 18,928.
    const auto wanted = static_cast<std::streamsize>(std::min<std::uint64_t>(chunk.size(), entry.size - copied));
    input.read(chunk.data(), wanted);
    if (input.gcount() != wanted) throw std::runtime_error(entry.relative + " changed while it was packed");
    if (archive_write_data(writer, chunk.data(), static_cast<std::size_t>(wanted)) != wanted) {
      fail(writer, "cannot add " + entry.relative);
    }
    copied += static_cast<std::uint64_t>(wanted);
  }
  // All promised bytes are written by now, so one more readable byte means the file grew. An empty
  // file skips the loop and is checked here as well.
  if (input.peek() != std::char_traits<char>::eof()) {
    throw std::runtime_error(entry.relative + " changed while it was packed");
  }
}

void write_archive(const fs::path& folder, const std::vector<BundleEntry>& entries, const fs::path& target,
                   std::int64_t entry_time) {
  // Declared before the writer so that it is destroyed after it: the writer is freed while the
  // UTF-8 locale still applies.
  const Utf8CharacterSet names;
  ArchivePtr writer(archive_write_new(), &archive_write_free);
  if (!writer) throw std::runtime_error("cannot start an archive");
  if (archive_write_add_filter_gzip(writer.get()) != ARCHIVE_OK ||
      archive_write_set_format_pax_restricted(writer.get()) != ARCHIVE_OK) {
    fail(writer.get(), "cannot set up a gzip tar archive");
  }
  if (archive_write_open_filename(writer.get(), target.c_str()) != ARCHIVE_OK) {
    fail(writer.get(), "cannot create " + target.string());
  }
  for (const BundleEntry& entry : entries) write_entry(writer.get(), folder, entry, entry_time);
  // Closing writes the end of the tar and gzip streams, so a full disk may show up only here; the
  // result has to be checked.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) fail(writer.get(), "cannot finish " + target.string());
}

}  // namespace

PackedBundle pack_bundle_folder(const fs::path& folder, const fs::path& archive, std::int64_t entry_time,
                                std::uint64_t max_archive_bytes) {
  // Runs before the target is opened, so a refused folder never starts an archive.
  const std::vector<BundleEntry> entries = list_bundle_entries(folder);
  std::error_code ignored;
  try {
    write_archive(folder, entries, archive, entry_time);
    const std::uint64_t size = fs::file_size(archive);
    // An archive of exactly the limit passes.
    if (size > max_archive_bytes) {
      throw std::runtime_error("the archive has " + std::to_string(size) + " bytes, above the limit of " +
                               std::to_string(max_archive_bytes) + " bytes");
    }
    const auto files = std::count_if(entries.begin(), entries.end(), [](const BundleEntry& e) { return !e.is_folder; });
    return {size, static_cast<std::size_t>(files)};
  } catch (...) {
    // By this point the writer is gone and its file closed. A failed removal is ignored so that
    // the first error is the one rethrown.
    fs::remove(archive, ignored);
    throw;
  }
}

}  // namespace tessel::backend
