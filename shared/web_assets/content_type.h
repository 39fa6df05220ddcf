// Content types of UI bundle files, for the host's app origin and the
// backend's static site alike. Web views are strict about some: WebAssembly
// streaming needs application/wasm, module scripts a script type.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessel::web_assets {

// How many leading bytes of a file `content_type_for` looks at, at most.
inline constexpr std::size_t kSniffLength = 12;

// From the extension of `path` (case-insensitive); for an unknown or missing
// extension, from the first bytes of `content` (PNG, JPEG, GIF, WebP,
// WebAssembly), else "application/octet-stream". Never guesses HTML or script
// from content. Text types carry "; charset=utf-8"; JSON carries no charset
// parameter (it has none: JSON is UTF-8).
std::string content_type_for(std::string_view path, std::string_view content);

bool is_html_content_type(std::string_view content_type);

}  // namespace tessel::web_assets
