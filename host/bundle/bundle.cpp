#include "host/bundle/bundle.h"

#include <brotli/decode.h>

#include <algorithm>

namespace tessel::host {
namespace {

// An index entry that claims more than this is damaged, not a file of a UI.
constexpr uint64_t kMaxFileSize = 1ULL << 31;

bool path_less(const BundleEntry& a, const BundleEntry& b) { return a.path < b.path; }

}  // namespace

Bundle::Bundle(std::span<const BundleEntry> entries, std::string_view blob)
    : entries_(entries.begin(), entries.end()), blob_(blob) {
  std::stable_sort(entries_.begin(), entries_.end(), path_less);
  // Keep the last of equal paths: reverse, keep the first, reverse back.
  std::reverse(entries_.begin(), entries_.end());
  const auto duplicates = std::unique(entries_.begin(), entries_.end(),
                                      [](const BundleEntry& a, const BundleEntry& b) { return a.path == b.path; });
  entries_.erase(duplicates, entries_.end());
  std::reverse(entries_.begin(), entries_.end());
}

const BundleEntry* Bundle::find(std::string_view path) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), BundleEntry{path}, path_less);
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

bool Bundle::contains(std::string_view path) const { return find(path) != nullptr; }

BundleRead Bundle::read(std::string_view path) const {
  const BundleEntry* entry = find(path);
  if (entry == nullptr) return {BundleRead::Kind::not_found, {}};

  const bool inside_blob = entry->offset <= blob_.size() && entry->compressed_size <= blob_.size() - entry->offset;
  if (!inside_blob || entry->size > kMaxFileSize) return {BundleRead::Kind::corrupt, {}};

  std::string bytes(static_cast<std::size_t>(entry->size), '\0');
  std::size_t decoded_size = bytes.size();
  // One-shot decoding into a buffer of exactly the indexed size: a stream that
  // wants to write more fails instead of growing the buffer.
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      static_cast<std::size_t>(entry->compressed_size), reinterpret_cast<const uint8_t*>(blob_.data() + entry->offset),
      &decoded_size, reinterpret_cast<uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != bytes.size()) {
    return {BundleRead::Kind::corrupt, {}};
  }
  return {BundleRead::Kind::ok, std::move(bytes)};
}

std::vector<std::string_view> Bundle::paths() const {
  std::vector<std::string_view> result;
  result.reserve(entries_.size());
  for (const BundleEntry& entry : entries_) result.push_back(entry.path);
  return result;
}

}  // namespace tessel::host
