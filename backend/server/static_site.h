// Serves the built UI from a folder by the same rules the host serves its
// bundles by (shared/web_assets): the first of path, path + ".html",
// path + "/index.html" that is a file, else index.html so the single-page UI
// can route. No request path can reach a file outside the folder.
#pragma once

#include "backend/server/http_message.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace tessel::backend {

class StaticSite {
 public:
  // Throws std::runtime_error unless `root` is a folder holding index.html.
  explicit StaticSite(const std::filesystem::path& root);

  // Answers a GET or HEAD for `raw_path`: the path as sent, still
  // percent-encoded, without the query. A refused path is a 400.
  void serve(std::string_view raw_path, Response& res) const;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::optional<std::filesystem::path> existing_file(std::string_view relative) const;
  void send_file(const std::filesystem::path& file, Response& res) const;

  std::filesystem::path root_;  // canonical, so containment is a prefix test
};

}  // namespace tessel::backend
