// Content types of bundle files. WebKit refuses streaming WebAssembly unless
// it comes as application/wasm, and module scripts need a script type.
#pragma once

#include <string>
#include <string_view>

namespace tessel::host {

// From the extension of `path` (case-insensitive); for an unknown or missing
// extension, from the first bytes of `content` (PNG, JPEG, GIF, WebP,
// WebAssembly), else "application/octet-stream". Never guesses HTML or script
// from content. Text types carry "; charset=utf-8".
std::string content_type_for(std::string_view path, std::string_view content);

bool is_html_content_type(std::string_view content_type);

}  // namespace tessel::host
