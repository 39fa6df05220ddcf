// The store of downloaded bundles under one root folder:
//   seq-<sequence>/record.json   the bundle's record
//   seq-<sequence>/files/…       its unpacked files
//   tmp-seq-<sequence>/          a bundle being unpacked
//   active                       pointer: the folder name of the active bundle
// The pointer is only ever replaced by a rename, so a crash leaves either the
// old or the new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/updater/bundle_record.h"
#include "host/updater/file_system.h"

namespace tessel::updater {

struct ActivePointer {
  bool present = false;
  // Set only when the pointer names a bundle folder in its one valid form
  // "seq-<decimal digits>": no separator, no "..", nothing that could lead
  // outside the store.
  std::optional<uint64_t> sequence;
};

class BundleStore {
 public:
  BundleStore(std::filesystem::path root, std::shared_ptr<FileSystem> fs);

  const std::filesystem::path& root() const { return root_; }
  FileSystem& fs() { return *fs_; }

  static std::string folder_name(uint64_t sequence);
  // The sequence of a folder name "seq-<digits>" (canonical decimal, no
  // leading zero); nullopt for anything else.
  static std::optional<uint64_t> sequence_of(std::string_view folder_name);

  std::filesystem::path bundle_folder(uint64_t sequence) const;
  std::filesystem::path files_folder(uint64_t sequence) const;
  std::filesystem::path staging_folder(uint64_t sequence) const;
  std::filesystem::path staging_files_folder(uint64_t sequence) const;

  Result<void> create_root();

  ActivePointer read_pointer();
  Result<void> point_at(uint64_t sequence);
  Result<void> clear_pointer();

  bool has_bundle(uint64_t sequence);
  Result<BundleRecord> read_record(uint64_t sequence);
  // Rewrites the record of an installed bundle, atomically.
  Result<void> write_record(const BundleRecord& record);
  // Sequences of all bundle folders, newest first.
  std::vector<uint64_t> bundle_sequences();
  // Records of the bundle folders whose record reads, newest first.
  std::vector<BundleRecord> readable_records();

  // An empty staging folder for `sequence` (a leftover one is removed first).
  Result<void> fresh_staging(uint64_t sequence);
  // Writes the record into the staging folder of its sequence and moves that
  // folder into place, replacing a bundle folder of the same sequence.
  Result<void> install_staged(const BundleRecord& record);
  Result<void> remove_bundle(uint64_t sequence);
  Result<void> remove_staging(uint64_t sequence);

  // Removes every bundle folder not in `keep`, and leftovers of interrupted
  // work (staging folders, a half-written pointer). Tries every removal and
  // reports the first failure.
  Result<void> remove_all_but(const std::vector<uint64_t>& keep);

 private:
  std::filesystem::path root_;
  std::shared_ptr<FileSystem> fs_;
};

}  // namespace tessel::updater
