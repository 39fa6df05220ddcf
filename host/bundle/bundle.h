// A UI bundle compiled into the executable: Brotli-compressed files in one
// blob, with an index written by the bundle packer at build time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::host {

// One file of the index: where its compressed bytes sit in the blob and how
// long it is once decompressed. `path` is bundle-relative ("assets/app.js").
struct BundleEntry {
  std::string_view path;
  uint64_t offset = 0;
  uint64_t compressed_size = 0;
  uint64_t size = 0;
};

struct BundleRead {
  enum class Kind { ok, not_found, corrupt };
  Kind kind = Kind::not_found;
  std::string bytes;  // the file as built, when ok
};

class Bundle {
 public:
  // `entries` and `blob` must outlive the bundle (they are static data of the
  // generated accessor). Entries need not be sorted; the last of a duplicated
  // path wins.
  Bundle(std::span<const BundleEntry> entries, std::string_view blob);

  bool contains(std::string_view path) const;
  // Decompresses one file. `corrupt` when its compressed bytes lie outside the
  // blob, do not decode, or decode to another size than the index says.
  BundleRead read(std::string_view path) const;
  // Bundle-relative paths of all files, in byte order.
  std::vector<std::string_view> paths() const;
  std::size_t file_count() const { return entries_.size(); }

 private:
  const BundleEntry* find(std::string_view path) const;

  std::vector<BundleEntry> entries_;  // sorted by path, unique
  std::string_view blob_;
};

}  // namespace tessel::host
