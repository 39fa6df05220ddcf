/*
 * Walks a gzip-compressed tar held in memory and writes its entries under one folder through
 * FileSystem. Each entry's name first goes through archive_entry_destination, which rebuilds it as
 * a clean relative path; then the entry type and the joined path are checked, and only then is
 * anything written for it. The entry and byte limits are checked during the walk, so an error can
 * leave earlier entries on disk and the caller has to discard the folder. Files are created
 * deferred, and the single flush at the end covers them.
 */
#include "host/updater/archive_unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

#include "host/updater/archive_names.h"
#include "shared/web_assets/request_path.h"

namespace tessel::updater {
namespace {

namespace fs = std::filesystem;

struct ArchiveCloser {
  void operator()(archive* handle) const { archive_read_free(handle); }
};

// libarchive returns null when it has set no message, and a std::string must not be built from
// null.
std::string libarchive_message(archive* handle) {
  const char* message = archive_error_string(handle);
  return message ? message : "unreadable archive";
}

// The hard link test comes first because a tar hard link is marked by its link target, not by a
// file type of its own.
const char* entry_type_name(archive_entry* entry) {
  if (archive_entry_hardlink(entry)) return "hard link";
  switch (archive_entry_filetype(entry)) {
    case AE_IFLNK: return "symbolic link";
    case AE_IFCHR: return "character device";
    case AE_IFBLK: return "block device";
    case AE_IFIFO: return "FIFO";
    case AE_IFSOCK: return "socket";
    default: return "special file";
  }
}

// A component that is a plain name on every platform the host runs on:
// no separator of another system, no drive or stream colon, no control byte.
bool is_plain_name(std::string_view component) {
  for (char c : component) {
    // Where char is signed, the bytes of a non-Latin UTF-8 name are negative and would count as
    // below 0x20 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

Result<std::string> archive_entry_destination(std::string_view entry_path) {
  const std::string shown(entry_path.substr(0, 256));
  if (entry_path.size() > web_assets::kMaxPathLength) return Error::extraction("path too long in archive: " + shown);
  if (entry_path.starts_with('/')) return Error::extraction("absolute path in archive: " + shown);
  // Rebuilt component by component: "./assets//app.js" becomes "assets/app.js", and "./" becomes
  // "". A ".." is refused even where it would stay inside, as in "a/../b".
  std::string relative;
  std::string_view rest = entry_path;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (component == "..") return Error::extraction("unsafe path component in archive: " + shown);
    if (!component.empty() && component != ".") {
      if (!is_plain_name(component)) return Error::extraction("unsafe path component in archive: " + shown);
      if (!relative.empty()) relative += '/';
      relative += component;
    }
    // Tested after the component is handled, so the last one, which has no slash behind it, is
    // still checked and added. For "a/" the last component is empty and is dropped.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return relative;
}

Result<void> unpack_bundle_archive(std::string_view archive_bytes, FileSystem& fs, const fs::path& destination,
                                   const UnpackLimits& limits) {
  // Must stay declared before the reader: locals are destroyed in reverse order, so the reader is
  // freed while the UTF-8 character set is still in place.
  const ArchiveNameScope names;
  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  if (!reader) return Error::extraction("cannot create an archive reader");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // Names in a plain ustar header, or in a pax header marked as raw bytes,
  // are UTF-8 too; left alone, libarchive reads them in the OEM code page on
  // Windows.
  if (archive_read_set_format_option(reader.get(), "tar", "hdrcharset", "UTF-8") != ARCHIVE_OK)
    return Error::extraction(libarchive_message(reader.get()));
  if (archive_read_open_memory(reader.get(), archive_bytes.data(), archive_bytes.size()) != ARCHIVE_OK)
    return Error::extraction(libarchive_message(reader.get()));

  const fs::path root = destination.lexically_normal();
  uint64_t total_bytes = 0;
  uint32_t entries = 0;
  std::string buffer(64 * 1024, '\0');
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return Error::extraction(libarchive_message(reader.get()));
    // libarchive also accepts an uncompressed tar, and the filter in use is settled only once a
    // header has been read, hence the check at the first entry. An archive without entries skips
    // it and is left to the index.html check below.
    if (entries == 0 && archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)
      return Error::extraction("archive is not gzip-compressed");
    // Counted before the entry is looked at, so skipped "." folders count too. With a limit of 3,
    // the fourth header fails the archive.
    if (++entries > limits.max_entries)
      return Error::extraction("archive holds more than " + std::to_string(limits.max_entries) + " entries");

    const std::optional<std::string> raw_path = archive_entry_name_utf8(entry);
    if (!raw_path) return Error::extraction("archive entry without a path");
    auto relative = archive_entry_destination(*raw_path);
    if (!relative) return relative.error();

    const auto type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
      return Error::extraction(std::string("unsupported entry type in archive (") + entry_type_name(entry) +
                               "): " + raw_path->substr(0, 256));
    if (relative.value().empty()) {
      if (type == AE_IFDIR) continue;
      return Error::extraction("file entry without a name in archive");
    }
    const fs::path target = (root / path_from_utf8(relative.value())).lexically_normal();
    // Compares whole path components: the root must be used up and at least one component must
    // follow. For the root /b/files, /b/files/a passes, while /b/files2/a and /b/files itself
    // fail. The destination must not end in a separator, since its normal form would then keep an
    // empty last component that no target matches.
    const auto [root_end, target_it] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (root_end != root.end() || target_it == target.end())
      return Error::extraction("path escapes destination: " + raw_path->substr(0, 256));

    if (type == AE_IFDIR) {
      if (auto made = fs.create_directories(target); !made) return made;
      continue;
    }
    // An archive need not list a folder before the files in it, so the parents are made here.
    if (auto made = fs.create_directories(target.parent_path()); !made) return made;
    // Only an existing folder or special file is refused. A name that occurs twice in the archive
    // passes and reaches create_file_deferred again.
    if (fs.kind(target) != EntryKind::missing && fs.kind(target) != EntryKind::regular)
      return Error::extraction("archive entry collides with a folder: " + relative.value());
    auto file = fs.create_file_deferred(target);
    if (!file) return file.error();
    while (true) {
      const la_ssize_t got = archive_read_data(reader.get(), buffer.data(), buffer.size());
      if (got == 0) break;
      if (got < 0) return Error::extraction(libarchive_message(reader.get()));
      // Counts the bytes really unpacked, over all files together, rather than the sizes the
      // headers announce. The check comes before the append, so the chunk that crosses the limit
      // is not written.
      total_bytes += static_cast<uint64_t>(got);
      if (total_bytes > limits.max_total_bytes)
        return Error::extraction("archive unpacks to more than " + std::to_string(limits.max_total_bytes) + " bytes");
      if (auto written = file.value()->append(std::string_view(buffer.data(), static_cast<std::size_t>(got))); !written)
        return written;
    }
    if (auto closed = file.value()->close(); !closed) return closed;
  }
  if (fs.kind(root / "index.html") != EntryKind::regular)
    return Error::extraction("archive has no index.html at its top level");
  return fs.flush_folder(root);
}

}  // namespace tessel::updater
