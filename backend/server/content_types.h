// Content types: of the UI bundle's files (web views are strict about some:
// WebAssembly streaming needs application/wasm, module scripts a script
// type), and the one request bodies must have.
#pragma once

#include <string>
#include <string_view>

namespace tessel::backend {

// By file name extension, case-insensitive; unknown → application/octet-stream.
std::string content_type_for(std::string_view file_name);

// Whether a request's Content-Type header names JSON: "application/json" in
// any case, with parameters allowed as long as a charset is UTF-8.
bool is_json_content_type(std::string_view header);

}  // namespace tessel::backend
