// Request paths of the app origin → file paths inside a UI bundle.
//
// Both the built-in bundle and the updater's on-disk bundles use the same
// normalisation, so a path the built-in lookup refuses is refused on disk too.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::host {

// The page every route of the single-page UI falls back to.
inline constexpr std::string_view kBundleIndexPage = "index.html";

// Longest decoded path accepted; no file of a built UI comes near it.
inline constexpr std::size_t kMaxBundlePathLength = 1024;

// Turns a raw request path (as sent: percent-encoded, without query or
// fragment, with or without its leading "/") into a bundle-relative path:
// one leading and one trailing "/" dropped, percent-escapes decoded. The root
// yields "". Returns nullopt for a path that must not be served; see the .cpp
// for what is refused and why.
std::optional<std::string> normalize_bundle_path(std::string_view raw_path);

// Whether an already decoded bundle-relative path is one that
// `normalize_bundle_path` can yield for some request, i.e. a file by that
// name can be served. The packer refuses to embed any other.
bool is_servable_bundle_path(std::string_view path);

// The bundle file that answers a raw request path: the first that exists of
// path, path + ".html", path + "/index.html", "index.html" (the root goes
// straight to "index.html"). nullopt when the path is refused or when not even
// "index.html" exists. `exists` is asked about bundle-relative paths only.
std::optional<std::string> resolve_bundle_file(
    std::string_view raw_path, const std::function<bool(std::string_view)>& exists);

}  // namespace tessel::host
