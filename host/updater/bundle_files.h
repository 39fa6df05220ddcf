// Serves the active downloaded bundle's files to the web views, in front of
// the built-in bundle. The folder is switched under an exclusive lock and
// read under a shared one, so every request is answered wholly from one
// bundle.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/bundle/bundle.h"
#include "host/platform/platform.h"
#include "host/updater/file_system.h"
#include "shared/thread_annotations.h"

namespace tessel::updater {

// Largest file served from disk; the whole file is read into the answer.
inline constexpr uint64_t kMaxServedFileBytes = 256ull * 1024 * 1024;

class BundleFiles {
 public:
  explicit BundleFiles(std::shared_ptr<FileSystem> fs);

  // The folder of the active bundle's files, or none for the built-in one.
  void switch_to(std::optional<std::filesystem::path> folder);
  std::optional<std::filesystem::path> folder() const;

  // The bundle whose index.html (the app page) was served last: a folder,
  // or none for the built-in bundle. Empty before any page was served. A
  // page confirms the bundle it runs, not whatever is active by then.
  struct PageSource {
    std::optional<std::filesystem::path> folder;
  };
  std::optional<PageSource> last_page_source() const;

  // The downloaded bundle's own answer for a raw request path: the first
  // existing regular file of path, path + ".html", path + "/index.html"
  // ("index.html" for the root). None when no downloaded bundle is active,
  // the path is refused, or no such file exists: the caller falls back to
  // the built-in bundle.
  std::optional<platform::SchemeResponse> lookup(std::string_view raw_path,
                                                 const std::string& content_security_policy) const;

  // The whole answer: the downloaded bundle's file; else the built-in file of
  // that path; else, for a route of the single-page UI, the downloaded
  // bundle's index.html (so a reload on any route stays in the active
  // bundle); else the built-in answer (its index.html, or 404).
  platform::SchemeResponse serve(std::string_view raw_path, const host::Bundle& builtin,
                                 const std::string& content_security_policy) const;

 private:
  std::optional<platform::SchemeResponse> read_answer(const std::filesystem::path& folder, const std::string& file,
                                                      const std::string& content_security_policy) const;
  // The answer and the bundle-relative file it came from.
  std::optional<std::pair<platform::SchemeResponse, std::string>> lookup_locked(
      std::string_view raw_path, const std::string& content_security_policy) const TESSEL_REQUIRES_SHARED(mutex_);
  void note_page(std::optional<std::filesystem::path> folder) const;

  std::shared_ptr<FileSystem> fs_;
  mutable SharedMutex mutex_;
  std::optional<std::filesystem::path> folder_ TESSEL_GUARDED_BY(mutex_);
  // Apart from `mutex_`: noted while many requests hold it shared.
  mutable Mutex page_mutex_;
  mutable std::optional<PageSource> last_page_ TESSEL_GUARDED_BY(page_mutex_);
};

}  // namespace tessel::updater
