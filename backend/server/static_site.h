// Serves the built UI from a folder: files by path with their content types,
// and index.html for every other path so the single-page UI can route.
// No request path can reach a file outside the folder.
#pragma once

#include "backend/server/http_message.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace tessel::backend {

// A decoded URL path as a path relative to the site folder, or nothing when
// it could leave the folder or name something odd: "." or ".." segments,
// backslashes, NUL and other control bytes. Empty segments are skipped.
std::optional<std::filesystem::path> site_relative_path(std::string_view url_path);

class StaticSite {
 public:
  // Throws std::runtime_error unless `root` is a folder holding index.html.
  explicit StaticSite(const std::filesystem::path& root);

  // Answers a GET or HEAD for `url_path` (already percent-decoded).
  void serve(std::string_view url_path, Response& res) const;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::optional<std::filesystem::path> existing_file(const std::filesystem::path& relative) const;
  void send_file(const std::filesystem::path& file, Response& res) const;

  std::filesystem::path root_;  // canonical, so containment is a prefix test
};

}  // namespace tessel::backend
