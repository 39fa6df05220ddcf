/*
 * Answers a request from the active folder if it can, and from the built-in bundle otherwise.
 * serve holds the shared lock from its first step to its last, through lookup_locked and
 * read_answer, so switch_to waits for running requests. When the answer is an index page, serve
 * also records which bundle it came from, under a second mutex, for last_page_source to report.
 */
#include "host/updater/bundle_files.h"

#include <mutex>

#include "host/bundle/bundle_response.h"
#include "shared/web_assets/content_type.h"
#include "shared/web_assets/request_path.h"

namespace tessel::updater {
BundleFiles::BundleFiles(std::shared_ptr<FileSystem> fs) : fs_(std::move(fs)) {}

void BundleFiles::switch_to(std::optional<std::filesystem::path> folder) {
  ExclusiveLock lock(mutex_);
  folder_ = std::move(folder);
}

std::optional<std::filesystem::path> BundleFiles::folder() const {
  SharedLock lock(mutex_);
  return folder_;
}

std::optional<platform::SchemeResponse> BundleFiles::read_answer(const std::filesystem::path& folder,
                                                                 const std::string& file,
                                                                 const std::string& content_security_policy) const {
  // The path went through normalize_request_path: no "..", no absolute part,
  // no backslash; and the unpacker never writes links. Regular files only.
  const std::filesystem::path full = folder / path_from_utf8(file);
  if (fs_->kind(full) != EntryKind::regular) return std::nullopt;
  auto bytes = fs_->read_file(full, kMaxServedFileBytes);
  // A file that cannot be read or is over the size limit counts as absent, so the caller goes on
  // to its next candidate.
  if (!bytes) return std::nullopt;
  platform::SchemeResponse response;
  response.status = 200;
  response.content_type = web_assets::content_type_for(file, bytes.value());
  // After switch_to the same URL can stand for other bytes, so the web view has to revalidate a
  // stored copy before using it again.
  response.headers = {{"Cache-Control", "no-cache"}, {"X-Content-Type-Options", "nosniff"}};
  if (web_assets::is_html_content_type(response.content_type))
    response.headers.emplace_back("Content-Security-Policy", content_security_policy);
  response.body = std::move(bytes.value());
  return response;
}

std::optional<std::pair<platform::SchemeResponse, std::string>> BundleFiles::lookup_locked(
    std::string_view raw_path, const std::string& content_security_policy) const {
  if (!folder_) return std::nullopt;
  const auto path = web_assets::normalize_request_path(raw_path);
  if (!path) return std::nullopt;
  for (const std::string& candidate : web_assets::candidate_files(*path)) {
    // The first candidate that can be read wins. Its name goes back with the answer because serve
    // must know whether it was the index page, whatever path was asked for.
    if (auto answer = read_answer(*folder_, candidate, content_security_policy))
      return std::pair{std::move(*answer), candidate};
  }
  return std::nullopt;
}

// Unlike serve, this does not touch the noted page source.
std::optional<platform::SchemeResponse> BundleFiles::lookup(std::string_view raw_path,
                                                            const std::string& content_security_policy) const {
  SharedLock lock(mutex_);
  auto found = lookup_locked(raw_path, content_security_policy);
  if (!found) return std::nullopt;
  return std::move(found->first);
}

// Called with mutex_ held shared, so the lock order is mutex_ and then page_mutex_. Code holding
// page_mutex_ must not take mutex_.
void BundleFiles::note_page(std::optional<std::filesystem::path> folder) const {
  MutexLock lock(page_mutex_);
  // The outer optional is set even when `folder` is empty: that means a page of the built-in
  // bundle, as opposed to no page yet.
  last_page_ = PageSource{std::move(folder)};
}

std::optional<BundleFiles::PageSource> BundleFiles::last_page_source() const {
  MutexLock lock(page_mutex_);
  return last_page_;
}

platform::SchemeResponse BundleFiles::serve(std::string_view raw_path, const host::Bundle& builtin,
                                            const std::string& content_security_policy) const {
  SharedLock lock(mutex_);
  if (auto found = lookup_locked(raw_path, content_security_policy)) {
    if (found->second == web_assets::kIndexPage) note_page(folder_);
    return std::move(found->first);
  }
  // The active bundle has no file for this path. If the built-in one has none either, as for a
  // route like /settings, the active index.html answers. A path the built-in bundle holds, or one
  // that was refused, goes on to the built-in answer, as does a route when the active index.html
  // cannot be read.
  if (folder_) {
    const auto path = web_assets::normalize_request_path(raw_path);
    bool builtin_has_it = false;
    if (path) {
      for (const std::string& candidate : web_assets::candidate_files(*path))
        builtin_has_it = builtin_has_it || builtin.contains(candidate);
    }
    if (path && !builtin_has_it) {
      if (auto index = read_answer(*folder_, std::string(web_assets::kIndexPage), content_security_policy)) {
        note_page(folder_);
        return std::move(*index);
      }
    }
  }
  // Resolved only to learn whether the built-in answer is its index page; the answer itself comes
  // from serve_bundle_request.
  const auto builtin_file =
      web_assets::resolve_file(raw_path, [&builtin](std::string_view file) { return builtin.contains(file); });
  if (builtin_file == web_assets::kIndexPage) note_page(std::nullopt);
  return host::serve_bundle_request(builtin, raw_path, content_security_policy);
}

}  // namespace tessel::updater
