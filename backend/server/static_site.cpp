#include "backend/server/static_site.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "backend/server/api_error.h"
#include "backend/server/content_types.h"
#include "backend/server/respond.h"

namespace tessel::backend {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIndexFile = "index.html";

bool is_safe_segment(std::string_view segment) {
  if (segment == "." || segment == "..") return false;
  return std::none_of(segment.begin(), segment.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f || c == '\\';
  });
}

bool is_inside(const fs::path& root, const fs::path& candidate) {
  const auto [root_end, ignored] =
      std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return root_end == root.end();
}

}  // namespace

std::optional<fs::path> site_relative_path(std::string_view url_path) {
  if (url_path.empty() || url_path.front() != '/') return std::nullopt;
  fs::path relative;
  std::size_t start = 1;
  while (start <= url_path.size()) {
    const std::size_t end = std::min(url_path.find('/', start), url_path.size());
    const std::string_view segment = url_path.substr(start, end - start);
    if (!segment.empty()) {
      if (!is_safe_segment(segment)) return std::nullopt;
      relative /= std::string(segment);
    }
    start = end + 1;
  }
  return relative;
}

StaticSite::StaticSite(const fs::path& root) {
  std::error_code error;
  root_ = fs::canonical(root, error);
  if (error || !fs::is_directory(root_, error)) {
    throw std::runtime_error("UI folder " + root.string() + " is not a readable folder");
  }
  if (!fs::is_regular_file(root_ / kIndexFile, error)) {
    throw std::runtime_error("UI folder " + root.string() + " has no index.html (build the UI first)");
  }
}

std::optional<fs::path> StaticSite::existing_file(const fs::path& relative) const {
  if (relative.empty()) return std::nullopt;
  std::error_code error;
  // canonical() resolves symbolic links, so a link pointing out of the
  // folder is caught by the containment test below.
  const fs::path resolved = fs::canonical(root_ / relative, error);
  if (error || !is_inside(root_, resolved)) return std::nullopt;
  if (!fs::is_regular_file(resolved, error)) return std::nullopt;
  return resolved;
}

void StaticSite::serve(std::string_view url_path, Response& res) const {
  const std::optional<fs::path> relative = site_relative_path(url_path);
  if (!relative) {
    respond_error(res, ApiError::bad_request(kMessageInvalidPath));
    return;
  }
  if (const auto file = existing_file(*relative)) {
    send_file(*file, res);
    return;
  }
  // Any other path is a route of the single-page UI.
  send_file(root_ / kIndexFile, res);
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
  res.status = 200;
  res.set_file(std::move(body), content_type_for(name));
  res.set_header("X-Content-Type-Options", "nosniff");
  // The page must always be fresh so a rebuilt bundle's new asset names load.
  if (name == kIndexFile) res.set_header("Cache-Control", "no-cache");
}

}  // namespace tessel::backend
