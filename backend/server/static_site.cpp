#include "backend/server/static_site.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "backend/server/api_error.h"
#include "backend/server/respond.h"
#include "shared/web_assets/content_type.h"
#include "shared/web_assets/request_path.h"

namespace tessel::backend {

namespace fs = std::filesystem;

namespace {

bool is_inside(const fs::path& root, const fs::path& candidate) {
  const auto [root_end, ignored] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return root_end == root.end();
}

}  // namespace

StaticSite::StaticSite(const fs::path& root) {
  std::error_code error;
  root_ = fs::canonical(root, error);
  if (error || !fs::is_directory(root_, error)) {
    throw std::runtime_error("UI folder " + root.string() + " is not a readable folder");
  }
  if (!fs::is_regular_file(root_ / web_assets::kIndexPage, error)) {
    throw std::runtime_error("UI folder " + root.string() + " has no index.html (build the UI first)");
  }
}

std::optional<fs::path> StaticSite::existing_file(std::string_view relative) const {
  // The path went through normalize_request_path: relative, no "." or ".."
  // segment, no backslash or control byte, valid UTF-8.
  if (relative.empty()) return std::nullopt;
  std::error_code error;
  // canonical() resolves symbolic links, so a link pointing out of the
  // folder is caught by the containment test below.
  const fs::path resolved = fs::canonical(root_ / fs::path(relative), error);
  if (error || !is_inside(root_, resolved)) return std::nullopt;
  if (!fs::is_regular_file(resolved, error)) return std::nullopt;
  return resolved;
}

void StaticSite::serve(std::string_view raw_path, Response& res) const {
  if (!web_assets::normalize_request_path(raw_path)) {
    respond_error(res, ApiError::bad_request(kMessageInvalidPath));
    return;
  }
  // Any path without a file of its own is a route of the single-page UI.
  const std::optional<std::string> file =
      web_assets::resolve_file(raw_path, [this](std::string_view path) { return existing_file(path).has_value(); });
  const std::optional<fs::path> resolved = file ? existing_file(*file) : std::nullopt;
  if (!resolved) {
    // e.g. the UI is being rebuilt right now
    respond_error(res, ApiError::not_found());
    return;
  }
  send_file(*resolved, res);
}

void StaticSite::send_file(const fs::path& file, Response& res) const {
  // Sent from the open file in pieces (and by range), never read whole.
  std::shared_ptr<FileBody> body = FileBody::open(file.string());
  if (!body) {
    // e.g. the UI is being rebuilt right now
    respond_error(res, ApiError::not_found());
    return;
  }
  const std::string name = file.filename().string();
  // Files without a known extension are typed by their first bytes.
  std::string leading(web_assets::kSniffLength, '\0');
  leading.resize(body->read(0, leading.data(), leading.size()));
  res.status = 200;
  res.set_file(std::move(body), web_assets::content_type_for(name, leading));
  res.set_header("X-Content-Type-Options", "nosniff");
  // The page must always be fresh so a rebuilt bundle's new asset names load.
  if (name == web_assets::kIndexPage) res.set_header("Cache-Control", "no-cache");
}

}  // namespace tessel::backend
