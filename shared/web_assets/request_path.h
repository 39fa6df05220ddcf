// Request paths → file paths inside a UI bundle, one rule for every place
// that serves a bundle: the host's built-in and downloaded bundles, the
// bundle packer, and the backend's static site. A path refused in one place
// is refused in all of them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::web_assets {

// The page every route of the single-page UI falls back to.
inline constexpr std::string_view kIndexPage = "index.html";

// Longest decoded path accepted; no file of a built UI comes near it.
inline constexpr std::size_t kMaxPathLength = 1024;

// Turns a raw request path (as sent: percent-encoded, without query or
// fragment, with or without its leading "/") into a bundle-relative path:
// one leading and one trailing "/" dropped, percent-escapes decoded. The root
// yields "". Returns nullopt for a path that must not be served; see the .cpp
// for what is refused and why.
std::optional<std::string> normalize_request_path(std::string_view raw_path);

// Whether an already decoded bundle-relative path is one that
// `normalize_request_path` can yield for some request, i.e. a file by that
// name can be served. The packer refuses to embed any other.
bool is_servable_path(std::string_view path);

// The files that may answer a normalised path, in order: path,
// path + ".html", path + "/index.html"; for the root, "index.html" alone.
std::vector<std::string> candidate_files(std::string_view normalized_path);

// The bundle file that answers a raw request path: the first that exists of
// `candidate_files`, then "index.html". nullopt when the path is refused or
// when not even "index.html" exists. `exists` is asked about bundle-relative
// paths only.
std::optional<std::string> resolve_file(std::string_view raw_path, const std::function<bool(std::string_view)>& exists);

}  // namespace tessel::web_assets
