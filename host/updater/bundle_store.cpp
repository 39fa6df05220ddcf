/*
 * Keeps the bundles on disk: a "seq-N" folder holds a bundle's files and record, a "tmp-seq-N"
 * folder one still being filled, and the file "active" names the bundle in use. An install runs
 * from fresh_staging, through filling staging_files_folder, to install_staged, which renames the
 * staging folder into place. point_at does not check that its bundle exists, so it belongs after
 * that. No method here takes a lock; callers must keep changes from overlapping.
 */
#include "host/updater/bundle_store.h"

#include <algorithm>

namespace tessel::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolderPrefix = "seq-";
constexpr std::string_view kStagingPrefix = "tmp-";
constexpr const char* kPointerName = "active";
constexpr const char* kRecordName = "record.json";
constexpr const char* kFilesName = "files";
// Ample for a valid pointer, which is "seq-" and at most 20 digits, 24 bytes in all.
constexpr uint64_t kMaxPointerBytes = 64;

}  // namespace

BundleStore::BundleStore(fs::path root, std::shared_ptr<FileSystem> fs) : root_(std::move(root)), fs_(std::move(fs)) {}

std::string BundleStore::folder_name(uint64_t sequence) {
  return std::string(kFolderPrefix) + std::to_string(sequence);
}

// Accepts exactly what folder_name writes, so each sequence has one spelling: "seq-7" gives 7,
// while "seq-", "seq-07" and "seq-7" with a line break after it give nothing.
std::optional<uint64_t> BundleStore::sequence_of(std::string_view name) {
  if (!name.starts_with(kFolderPrefix)) return std::nullopt;
  const std::string_view digits = name.substr(kFolderPrefix.size());
  if (digits.empty() || digits.size() > 20 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. After the digits 1844674407370955161, a final 5 gives
    // UINT64_MAX and passes; a final 6 lowers the bound to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

fs::path BundleStore::bundle_folder(uint64_t sequence) const { return root_ / folder_name(sequence); }
fs::path BundleStore::files_folder(uint64_t sequence) const { return bundle_folder(sequence) / kFilesName; }
fs::path BundleStore::staging_folder(uint64_t sequence) const {
  return root_ / (std::string(kStagingPrefix) + folder_name(sequence));
}
fs::path BundleStore::staging_files_folder(uint64_t sequence) const { return staging_folder(sequence) / kFilesName; }

Result<void> BundleStore::create_root() { return fs_->create_directories(root_); }

ActivePointer BundleStore::read_pointer() {
  ActivePointer pointer;
  const fs::path path = root_ / kPointerName;
  if (fs_->kind(path) == EntryKind::missing) return pointer;
  // Set before the read, so a pointer that is unreadable or malformed comes back as present
  // without a sequence, distinct from no pointer at all.
  pointer.present = true;
  auto text = fs_->read_file(path, kMaxPointerBytes);
  if (!text) return pointer;
  pointer.sequence = sequence_of(text.value());
  return pointer;
}

Result<void> BundleStore::point_at(uint64_t sequence) {
  // Written without a line break, because read_pointer hands the whole text to sequence_of.
  return replace_file_atomically(*fs_, root_ / kPointerName, folder_name(sequence));
}

Result<void> BundleStore::clear_pointer() { return fs_->remove_all(root_ / kPointerName); }

bool BundleStore::has_bundle(uint64_t sequence) { return fs_->kind(bundle_folder(sequence)) == EntryKind::directory; }

Result<BundleRecord> BundleStore::read_record(uint64_t sequence) {
  auto text = fs_->read_file(bundle_folder(sequence) / kRecordName, kMaxRecordBytes);
  if (!text) return text.error();
  auto record = parse_bundle_record(text.value());
  // The folder name and the record must agree, since write_record picks its folder from the
  // record's own number and would otherwise write into another bundle.
  if (record && record.value().sequence != sequence)
    return Error::io("bundle record of " + folder_name(sequence) + " names another sequence");
  return record;
}

Result<void> BundleStore::write_record(const BundleRecord& record) {
  return replace_file_atomically(*fs_, bundle_folder(record.sequence) / kRecordName, record_to_json(record));
}

std::vector<uint64_t> BundleStore::bundle_sequences() {
  std::vector<uint64_t> sequences;
  auto names = fs_->list_directory(root_);
  // A root that cannot be listed looks the same as an empty store.
  if (!names) return sequences;
  for (const std::string& name : names.value()) {
    const auto sequence = sequence_of(name);
    if (sequence && fs_->kind(root_ / name) == EntryKind::directory) sequences.push_back(*sequence);
  }
  // Sorting through reverse iterators puts the newest first, an order readable_records passes on.
  std::sort(sequences.rbegin(), sequences.rend());
  return sequences;
}

std::vector<BundleRecord> BundleStore::readable_records() {
  std::vector<BundleRecord> records;
  for (uint64_t sequence : bundle_sequences()) {
    // A bundle with a damaged record is left out here but still appears in bundle_sequences.
    if (auto record = read_record(sequence)) records.push_back(std::move(record.value()));
  }
  return records;
}

Result<void> BundleStore::fresh_staging(uint64_t sequence) {
  // Files left by an earlier, broken-off attempt at the same sequence would otherwise mix with the
  // new ones.
  if (auto removed = fs_->remove_all(staging_folder(sequence)); !removed) return removed;
  return fs_->create_directories(staging_files_folder(sequence));
}

Result<void> BundleStore::install_staged(const BundleRecord& record) {
  const fs::path staging = staging_folder(record.sequence);
  // The record goes in before the rename, so a bundle folder made here appears with its files and
  // record together.
  if (auto written = write_whole_file(*fs_, staging / kRecordName, record_to_json(record)); !written) return written;
  // A folder cannot be renamed onto one that is not empty, so an earlier install of this sequence
  // has to go first.
  if (auto removed = fs_->remove_all(bundle_folder(record.sequence)); !removed) return removed;
  return fs_->rename(staging, bundle_folder(record.sequence));
}

Result<void> BundleStore::remove_bundle(uint64_t sequence) { return fs_->remove_all(bundle_folder(sequence)); }

Result<void> BundleStore::remove_staging(uint64_t sequence) { return fs_->remove_all(staging_folder(sequence)); }

// `keep` must include the active sequence, as the pointer is not consulted. Names that are neither
// bundles nor leftovers, the pointer file among them, stay untouched.
Result<void> BundleStore::remove_all_but(const std::vector<uint64_t>& keep) {
  auto names = fs_->list_directory(root_);
  if (!names) return names.error();
  Result<void> first_failure;
  const auto note = [&first_failure](Result<void> result) {
    // A failed removal does not stop the others; the first error is the one returned.
    if (!result && first_failure) first_failure = std::move(result);
  };
  for (const std::string& name : names.value()) {
    const auto sequence = sequence_of(name);
    // Staging folders go even if their sequence is in `keep`, so this must not run while one is
    // being filled.
    const bool leftover = name.starts_with(kStagingPrefix) || name == std::string(kPointerName) + ".tmp";
    const bool dropped = sequence && std::find(keep.begin(), keep.end(), *sequence) == keep.end();
    if (leftover || dropped) note(fs_->remove_all(root_ / path_from_utf8(name)));
  }
  return first_failure;
}

}  // namespace tessel::updater
